#pragma once
// The desktop's programs through the desktop's own opener, xdg-open
// (QDesktopServices where there is none). Before handing a file over, the
// desktop is asked whether it has a program for the file's type at all
// (xdg-mime), so that a file nothing opens is reported instead of vanishing.
#include "platform/desktop_opener.h"

namespace velmora {

class QtDesktopOpener : public DesktopOpener {
 public:
  bool Open(const std::string& path) override;
};

}  // namespace velmora
