#pragma once
// Text output: lines of bytes, each ended by CR LF, no byte-order mark and no
// conversion, so names reach the file exactly as the file system holds them.
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

class TextSink {
 public:
  virtual ~TextSink() = default;
  // Appends the bytes and CR LF. Buffered; a failure is kept for Finish.
  virtual void WriteLine(std::string_view line) = 0;
  // Writes what is buffered and completes the output. Returns "" on success,
  // else a message naming the file and the reason.
  virtual std::string Finish() = 0;
};

// A file written whole or not at all: the lines go into a temporary file
// beside the target, every write is checked, and only a complete file is
// renamed over the target, so a failure leaves the previous file intact.
// A symbolic link is written through (the file it names is replaced, the
// link stays); a device or FIFO is written to as it stands, never replaced.
// Open failures are reported by Finish.
std::unique_ptr<TextSink> CreateTextFile(const std::string& path);

// Lines written to an open file descriptor (standard output).
std::unique_ptr<TextSink> CreateStreamSink(int fd, std::string display_name);

}  // namespace velmora
