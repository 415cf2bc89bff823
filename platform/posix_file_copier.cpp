// One file copied whole or not at all: source opened without blocking and
// checked to be a regular file, data written into a temporary file in the
// destination folder, mode and modification time set, then renamed over the
// destination name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_copy.h"
#include "platform/sys_error.h"
#include "platform/user_folders.h"

namespace velmora {
namespace {

constexpr const char* kNotRegular = "通常のファイルではありません";

int CopyData(int in, int out, off_t size) {
  // copy_file_range lets the kernel move the data (and reflink where the
  // file system can); read/write is the fallback across file systems that
  // refuse it.
  off_t left = size;
  while (left > 0) {
    ssize_t done = copy_file_range(in, nullptr, out, nullptr,
                                   static_cast<std::size_t>(left), 0);
    if (done < 0) {
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
          errno == EOPNOTSUPP)
        break;
      return errno;
    }
    if (done == 0) break;  // the file got shorter; copy what is there
    left -= done;
  }
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    const char* data = buffer;
    while (got > 0) {
      ssize_t put = write(out, data, static_cast<std::size_t>(got));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      data += put;
      got -= put;
    }
  }
}

class PosixFileCopier : public FileCopier {
 public:
  std::string CopyFile(const std::string& source,
                       const std::string& destination) override {
    // Looked at before it is opened: opening a FIFO waits for a writer and
    // opening a device does whatever the device does on open. The open is
    // still non-blocking and checked again, for a name swapped in between.
    struct stat src;
    if (stat(source.c_str(), &src) != 0) return ErrorText(errno);
    if (!S_ISREG(src.st_mode)) return kNotRegular;
    int in = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return ErrorText(errno);
    if (fstat(in, &src) != 0) {
      int error = errno;
      close(in);
      return ErrorText(error);
    }
    if (!S_ISREG(src.st_mode)) {
      close(in);
      return kNotRegular;
    }
    struct stat dst;
    if (stat(destination.c_str(), &dst) == 0 && dst.st_dev == src.st_dev &&
        dst.st_ino == src.st_ino) {
      close(in);
      return "コピー元とコピー先が同じファイルです";
    }
    std::string temp = FolderOfPath(destination) + "/.velmora-copy.XXXXXX";
    int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
      int error = errno;
      close(in);
      return ErrorText(error);
    }
    int error = CopyData(in, out, src.st_size);
    if (error == 0 && fchmod(out, src.st_mode & 07777) != 0) error = errno;
    if (error == 0) {
      timespec times[2] = {src.st_atim, src.st_mtim};
      if (futimens(out, times) != 0) error = errno;
    }
    if (close(out) != 0 && error == 0) error = errno;
    close(in);
    if (error == 0 && rename(temp.c_str(), destination.c_str()) != 0)
      error = errno;
    if (error != 0) {
      unlink(temp.c_str());
      return ErrorText(error);
    }
    return "";
  }
};

}  // namespace

FileCopier& RealFileCopier() {
  static PosixFileCopier copier;
  return copier;
}

}  // namespace velmora
