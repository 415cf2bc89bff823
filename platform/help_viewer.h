#pragma once
// The help viewer: shows the help file at its start in a window of its own.
#include <string>

namespace velmora {

class HelpViewer {
 public:
  virtual ~HelpViewer() = default;
  // help_file is the full path of an existing HTML help file.
  virtual void ShowHelp(const std::string& help_file) = 0;
};

}  // namespace velmora
