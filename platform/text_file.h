#pragma once
// Text output: lines of bytes, each ended by CR LF, no byte-order mark and no
// conversion, so names reach the file exactly as the file system holds them.
#include <memory>
#include <string>
#include <string_view>

#include "platform/output_file.h"
#include "platform/sys_error.h"

namespace velmora {

class TextSink {
 public:
  virtual ~TextSink() = default;
  // Appends the bytes and CR LF. Buffered; a failure is kept for Finish.
  virtual void WriteLine(std::string_view line) = 0;
  // Writes what is buffered and completes the output: Ok, or the first
  // failure (errno and the path the caller named).
  virtual SysError Finish() = 0;
};

// A text file written through an OutputFile (see output_file.h): whole or
// not at all, links followed only where that is safe, a device, a FIFO and
// the standard streams written as they stand. A failure to open is kept
// and reported by Finish; nothing is written then.
std::unique_ptr<TextSink> CreateTextFile(const std::string& path,
                                         const OutputOptions& options = {});

// Lines written to an open file descriptor (standard output); failures
// name display_name.
std::unique_ptr<TextSink> CreateStreamSink(int fd, std::string display_name);

}  // namespace velmora
