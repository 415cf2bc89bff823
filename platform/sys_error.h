#pragma once
// An operating-system failure as it crosses the platform interfaces: the
// errno value and the path it concerns. The commands compose the user's
// message from it at their edge; tests compare the errno.
#include <string>

namespace velmora {

// A refusal by one of the program's own safety rules rather than by the
// system; the errno is then the nearest one (EACCES, EINVAL, ESTALE).
enum class Refusal : unsigned char {
  kNone = 0,
  kForeignLink,    // a link in a sticky world-writable folder owned by another user
  kForeignFile,    // a file or FIFO there owned by another user
  kNotRegular,     // a copy source that is not a regular file
  kSameFile,       // a copy onto its own source
  kChanged,        // a copy source that is no longer the file the walk saw
  kForeignFolder,  // a program folder (or a folder above it) another user can change
  // A copy source reached through another user's link that may not be
  // followed (see file_copy.h).
  kForeignSourceLink,
  // A copy source that changed while it was read.
  kChangedWhileCopied,
};

struct SysError {
  int error = 0;     // errno value; 0 means success
  std::string path;  // the file or folder concerned, as the caller named it
  Refusal refusal = Refusal::kNone;

  bool Failed() const { return error != 0; }
  explicit operator bool() const { return error != 0; }
  static SysError Ok() { return {}; }
  static SysError Of(int error, std::string path) { return {error, std::move(path)}; }
  static SysError Refused(Refusal why, int error, std::string path) {
    return {error, std::move(path), why};
  }
};

// Text of an errno value (strerror_r), never empty.
std::string ErrorText(int error_number);

}  // namespace velmora
