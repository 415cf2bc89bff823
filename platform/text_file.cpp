/*
 * Buffers text lines and passes them on in blocks, either to an OutputFile or to a file
 * descriptor. WriteLine fills the buffer, Flush empties it through the derived class's Put, and
 * the first failure stays in error_ until Finish returns it. Finish must be called, since
 * destroying a sink doesn't flush it.
 */
#include "platform/text_file.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fd_io.h"
#include "platform/output_file.h"

namespace velmora {
namespace {

constexpr std::size_t kFlushAt = 1 << 16;

class BufferedSink : public TextSink {
 public:
  void WriteLine(std::string_view line) override {
    buffer_.append(line);
    buffer_.append("\r\n");
    if (buffer_.size() >= kFlushAt) Flush();
  }

 protected:
  void Flush() {
    if (!error_ && !buffer_.empty()) error_ = Put(buffer_);
    // Emptied after a failure too, so later lines are dropped instead of piling up.
    buffer_.clear();
  }
  virtual SysError Put(std::string_view bytes) = 0;

  SysError error_;
  std::string buffer_;
};

class OutputFileSink : public BufferedSink {
 public:
  OutputFileSink(const std::string& path, const OutputOptions& options) {
    // After a failed open, error_ keeps Flush from calling Put, which needs file_.
    error_ = OutputFile::Open(path, options, file_);
  }
  SysError Finish() override {
    Flush();
    if (error_) {
      file_.reset();  // removes the temporary
      return error_;
    }
    // Commit comes only after the last block was written without error.
    error_ = file_->Commit();
    return error_;
  }

 private:
  SysError Put(std::string_view bytes) override { return file_->Write(bytes); }
  std::unique_ptr<OutputFile> file_;
};

class StreamSink : public BufferedSink {
 public:
  StreamSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  SysError Finish() override {
    Flush();
    return error_;
  }

 private:
  SysError Put(std::string_view bytes) override {
    return WriteAll(fd_, bytes.data(), bytes.size(), name_);
  }
  int fd_;
  std::string name_;
};

}  // namespace

std::unique_ptr<TextSink> CreateTextFile(const std::string& path, const OutputOptions& options) {
  return std::make_unique<OutputFileSink>(path, options);
}

std::unique_ptr<TextSink> CreateStreamSink(int fd, std::string display_name) {
  return std::make_unique<StreamSink>(fd, std::move(display_name));
}

}  // namespace velmora
