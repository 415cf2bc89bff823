#pragma once
// A ZIP archive written front to back for the workbook file: each part is
// compressed (raw deflate) as it is fed and goes out with its sizes and
// checksum in its header. A part goes out whole once compressed, or, where
// the archive's bytes can be set again afterwards (a file), as it is
// compressed, its header's checksum and sizes set once it ends; both give
// the same bytes.
// The entries are dated 1980-01-01 00:00, the earliest date the format has,
// so that the same workbook gives the same bytes. Past 65,534 entries or
// 4 GiB the archive gets the format's 64-bit records (Zip64), which every
// current reader knows.
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys_error.h"

namespace velmora::xlsx {

// One part compressed: the raw deflate bytes, the checksum and size of what
// went in.
struct CompressedPart {
  std::string bytes;  // the first used bytes hold it
  std::size_t used = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

// Compresses parts, one at a time, each fed in pieces. One per thread.
class Compressor {
 public:
  explicit Compressor(int level);  // zlib's, 1 to 9
  ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // Starts part afresh (its buffer kept for reuse).
  SysError Begin(CompressedPart& part);
  SysError Feed(CompressedPart& part, std::string_view data);
  SysError End(CompressedPart& part);

 private:
  SysError Deflate(CompressedPart& part, std::string_view data, int flush);
  z_stream stream_ = {};
  bool ready_ = false;
};

class ZipWriter {
 public:
  // sink takes the archive's bytes in order; its first error stops the
  // archive (every later call returns it). patch, where given, sets bytes
  // already handed to the sink again, at their offset in the archive.
  using Sink = std::function<SysError(std::string_view)>;
  using Patch = std::function<SysError(std::uint64_t, std::string_view)>;
  ZipWriter(Sink sink, int level, Patch patch = nullptr);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Compresses data and writes it as the entry name (ASCII).
  SysError Add(std::string_view name, std::string_view data);

  // The same in pieces: Begin, Feed as often as needed, End. Only the
  // compressed entry is held until End writes it.
  SysError Begin(std::string_view name);
  SysError Feed(std::string_view data);
  SysError End();

  // The same, the compressed bytes handed to the sink as they are made, so
  // that not even they are held; End sets the header through patch. Only
  // with a patch, and for a part that stays below 4 GiB, compressed or not
  // (its header has no room for 64-bit sizes): EFBIG from End otherwise.
  SysError BeginStreamed(std::string_view name);

  // Writes a part compressed elsewhere as the entry name.
  SysError AddCompressed(std::string_view name, const CompressedPart& part);

  // Writes the central directory and the end records; nothing may be added
  // after.
  SysError Finish();

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc;
    std::uint64_t size;
    std::uint64_t compressed;
    std::uint64_t offset;
  };
  SysError Put(std::string_view bytes);
  SysError Drain();
  SysError PutHeader(const Entry& entry);
  SysError PutStreamed();
  SysError SetHeader(const Entry& entry);

  Sink sink_;
  Patch patch_;
  Compressor compressor_;
  CompressedPart part_;  // the entry being fed, its buffer reused
  std::string name_;
  bool streamed_ = false;  // the entry being fed goes out as it is compressed
  std::string buffer_;     // headers and data not yet handed to the sink
  std::vector<Entry> entries_;
  std::uint64_t offset_ = 0;  // bytes of the archive so far
  SysError error_;
};

}  // namespace velmora::xlsx
