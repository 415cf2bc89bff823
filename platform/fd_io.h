#pragma once
// Whole-buffer reads and writes through a descriptor, and the one place
// that calls a system call again when a signal interrupted it (EINTR).
// A write that takes no byte of a non-empty buffer ends as EIO instead of
// trying for ever.
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace velmora {

// Runs call until it ends other than by EINTR; its result and errno are
// what the last call left.
template <typename Call>
auto RetryInterrupted(Call call) -> decltype(call()) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Writes every byte of bytes to fd, again after a short write; returns 0 or
// the errno of the failure.
int WriteFully(int fd, std::string_view bytes);
// The same at offset of fd (pwrite), fd's own offset untouched.
int WriteFullyAt(int fd, std::string_view bytes, off_t offset);
// Appends what fd holds from its offset to its end to bytes; returns 0 or
// the errno of the failure, bytes then holding what was read before it.
int ReadToEnd(int fd, std::string& bytes);

// WriteFully with the failure naming path.
SysError WriteAll(int fd, const char* data, std::size_t size, const std::string& path);

}  // namespace velmora
