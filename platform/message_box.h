#pragma once
// The window's message box: modal, one OK button, the program's title as its
// caption. Show returns when the user has closed it.
#include <string>

namespace velmora {

class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual void Show(const std::string& text) = 0;
};

}  // namespace velmora
