/*
 * Moves whole buffers through a descriptor by looping over single system calls; both writers share
 * PutAll and differ only in the call they hand it.
 */
#include "platform/fd_io.h"

#include <unistd.h>

namespace velmora {
namespace {

// Writes bytes with put(data, size, done_so_far), which returns what one
// write call returns.
template <typename Put>
int PutAll(std::string_view bytes, Put put) {
  std::size_t done = 0;
  // An empty buffer makes no call and gives 0, so a zero result below means a refused non-empty
  // request.
  while (done < bytes.size()) {
    ssize_t wrote =
        RetryInterrupted([&] { return put(bytes.data() + done, bytes.size() - done, done); });
    if (wrote < 0) return errno;
    if (wrote == 0) return EIO;
    done += static_cast<std::size_t>(wrote);
  }
  return 0;
}

}  // namespace

int WriteFully(int fd, std::string_view bytes) {
  return PutAll(bytes, [fd](const char* data, std::size_t size, std::size_t) {
    return write(fd, data, size);
  });
}

int WriteFullyAt(int fd, std::string_view bytes, off_t offset) {
  return PutAll(bytes, [fd, offset](const char* data, std::size_t size, std::size_t done) {
    // Unlike write, pwrite does not advance the descriptor, so done is added: at offset 100 with 4
    // of 10 bytes written, the next call puts 6 at 104.
    return pwrite(fd, data, size, offset + static_cast<off_t>(done));
  });
}

int ReadToEnd(int fd, std::string& bytes) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = RetryInterrupted([&] { return read(fd, buffer, sizeof buffer); });
    if (got < 0) return errno;
    if (got == 0) return 0;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

SysError WriteAll(int fd, const char* data, std::size_t size, const std::string& path) {
  if (int error = WriteFully(fd, std::string_view(data, size)); error != 0)
    return SysError::Of(error, path);
  return SysError::Ok();
}

}  // namespace velmora
