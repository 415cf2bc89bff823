#pragma once
// An operating-system failure as it crosses the platform interfaces: the
// errno value and the path it concerns. The commands compose the user's
// message from it at their edge; tests compare the errno.
#include <string>

namespace velmora {

struct SysError {
  int error = 0;     // errno value; 0 means success
  std::string path;  // the file or folder concerned, as the caller named it

  bool Failed() const { return error != 0; }
  explicit operator bool() const { return error != 0; }
  static SysError Ok() { return {}; }
  static SysError Of(int error, std::string path) { return {error, std::move(path)}; }
};

// Text of an errno value (strerror_r), never empty.
std::string ErrorText(int error_number);

}  // namespace velmora
