#pragma once
// The embedded browser of the page viewer. It follows the page's links by
// itself and keeps its own history of shown documents.
#include <string>

namespace velmora {

class Browser {
 public:
  virtual ~Browser() = default;
  // Loads and shows a local HTML file (an absolute path).
  virtual void Navigate2(const std::string& path) = 0;
  // One step through the history; nothing when there is none that way.
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
};

}  // namespace velmora
