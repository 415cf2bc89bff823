#pragma once
// The desktop's own programs: a file handed to the program the desktop opens
// it with (an HTML page to the user's browser), a folder to the file manager.
#include <string>

namespace velmora {

class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  // True when the desktop took the file or folder at path (an absolute
  // path); false when it has no program for it or could not start one.
  virtual bool Open(const std::string& path) = 0;
};

}  // namespace velmora
