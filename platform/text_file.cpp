#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/sys_error.h"

namespace velmora {
namespace {

constexpr std::size_t kFlushAt = 1 << 16;

// Writes all bytes, retrying short writes; returns 0 or errno.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (done == 0) return EIO;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return 0;
}

class BufferedSink : public TextSink {
 public:
  void WriteLine(std::string_view line) override {
    buffer_.append(line);
    buffer_.append("\r\n");
    if (buffer_.size() >= kFlushAt) Flush();
  }

 protected:
  void Flush() {
    if (error_ == 0 && fd_ >= 0 && !buffer_.empty()) {
      error_ = WriteAll(fd_, buffer_.data(), buffer_.size());
    }
    buffer_.clear();
  }

  int fd_ = -1;
  int error_ = 0;
  std::string buffer_;
};

class AtomicTextFile : public BufferedSink {
 public:
  // Writes path whole; messages name display_name, the name the user gave.
  AtomicTextFile(std::string path, std::string display_name)
      : path_(std::move(path)), display_name_(std::move(display_name)) {
    // A short name of its own beside the target, not the target's name with
    // a suffix: a target name near the 255-byte limit must still work. The
    // leading dot keeps one that a crash left behind out of every listing.
    std::size_t slash = path_.rfind('/');
    temp_path_ = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    temp_path_ += ".velmora-XXXXXX";
    fd_ = mkostemp(temp_path_.data(), O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      temp_path_.clear();
      return;
    }
    // mkostemp makes the file 0600; a list or page is an ordinary file.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }

  ~AtomicTextFile() override {
    if (fd_ >= 0) close(fd_);
    if (!temp_path_.empty()) unlink(temp_path_.c_str());
  }

  std::string Finish() override {
    Flush();
    if (fd_ >= 0) {
      if (close(fd_) != 0 && error_ == 0) error_ = errno;
      fd_ = -1;
    }
    if (error_ == 0 && rename(temp_path_.c_str(), path_.c_str()) != 0) {
      error_ = errno;
    }
    if (error_ != 0) {
      if (!temp_path_.empty()) unlink(temp_path_.c_str());
      temp_path_.clear();
      return display_name_ + ": " + ErrorText(error_);
    }
    temp_path_.clear();
    return "";
  }

 private:
  std::string path_;
  std::string display_name_;
  std::string temp_path_;
};

// A device or FIFO named as the output (/dev/null, /dev/stdout, a named
// pipe): written to as it stands. A rename over it would replace the node
// itself, which as root would remove /dev/null.
class NodeSink : public BufferedSink {
 public:
  explicit NodeSink(std::string path) : path_(std::move(path)) {
    fd_ = open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) error_ = errno;
  }
  ~NodeSink() override {
    if (fd_ >= 0) close(fd_);
  }
  std::string Finish() override {
    Flush();
    if (fd_ >= 0) {
      if (close(fd_) != 0 && error_ == 0) error_ = errno;
      fd_ = -1;
    }
    return error_ != 0 ? path_ + ": " + ErrorText(error_) : "";
  }

 private:
  std::string path_;
};

class StreamSink : public BufferedSink {
 public:
  StreamSink(int fd, std::string name) : name_(std::move(name)) { fd_ = fd; }
  std::string Finish() override {
    Flush();
    if (error_ != 0) return name_ + ": " + ErrorText(error_);
    return "";
  }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<TextSink> CreateTextFile(const std::string& path) {
  // A link is written through: the file it names is replaced and the link
  // stays, as a user who keeps a link to the list expects. A dangling link
  // is replaced by the file.
  std::string target = path;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr); real != nullptr) {
      target = real;
      free(real);
    }
  }
  if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return std::make_unique<NodeSink>(path);
  return std::make_unique<AtomicTextFile>(target, path);
}

std::unique_ptr<TextSink> CreateStreamSink(int fd, std::string display_name) {
  return std::make_unique<StreamSink>(fd, std::move(display_name));
}

}  // namespace velmora
