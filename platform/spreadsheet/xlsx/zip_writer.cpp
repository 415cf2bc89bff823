/*
 * Writes a ZIP archive strictly forwards: for each entry a local header and its deflate bytes,
 * then a central directory and end records built from entries_. Compressor turns input into raw
 * deflate inside a CompressedPart, and ZipWriter frames the result. Archive bytes pass through
 * Put, which advances offset_ at once, so offset_ is the archive position even while bytes wait in
 * buffer_. Failures stay in error_ and stop later calls. Begin or BeginStreamed must come before
 * Feed and End, one entry at a time, and Finish comes last.
 */
#include "platform/spreadsheet/xlsx/zip_writer.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace velmora::xlsx {
namespace {

constexpr std::size_t kSinkChunk = 1 << 20;
// In a 32-bit field this value says that the real one stands in a Zip64 record. A size of exactly
// 0xFFFFFFFF therefore needs 64 bits too, hence the >= in the comparisons; kMax16 works the same
// way for the entry count.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMax16 = 0xFFFF;
// Years since 1980 from bit 9, the month from bit 5, the day below: 0 + 32 + 1 = 33.
constexpr std::uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kVersion64 = 45;
// The records' signatures, under the names minizip gives them.
constexpr std::uint32_t LOCALHEADERMAGIC = 0x04034b50;
constexpr std::uint32_t CENTRALHEADERMAGIC = 0x02014b50;
constexpr std::uint32_t ENDHEADERMAGIC = 0x06054b50;
constexpr std::uint32_t ZIP64ENDHEADERMAGIC = 0x06064b50;
constexpr std::uint32_t ZIP64ENDLOCHEADERMAGIC = 0x07064b50;
// The extra field that holds an entry's 64-bit sizes and offset.
constexpr std::uint16_t ZIP64EXTRAFIELDTAG = 0x0001;

// Low byte first whatever the host's byte order, as the format wants: 0x0102 goes out as 02 01.
void Put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Must keep the same threshold as the tests in Finish that fill the extra field, or a marker would
// stand without its 64-bit value.
std::uint32_t Clip32(std::uint64_t v) {
  return v >= kMax32 ? kMax32 : static_cast<std::uint32_t>(v);
}

}  // namespace

// A constructor can't return an error, so a failed deflateInit2 is kept in ready_ and Begin
// reports it, as ENOMEM whatever the cause.
Compressor::Compressor(int level) {
  // Raw deflate (no zlib wrapper), as the format stores it.
  ready_ = deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

Compressor::~Compressor() {
  if (ready_) deflateEnd(&stream_);
}

SysError Compressor::Begin(CompressedPart& part) {
  // deflateReset keeps zlib's memory and the level, so one stream serves many parts.
  if (!ready_ || deflateReset(&stream_) != Z_OK) return SysError::Of(ENOMEM, "");
  part.used = 0;
  part.crc = 0;
  part.size = 0;
  return SysError::Ok();
}

// Appends to part.bytes from part.used on, growing it as needed. Under Z_NO_FLUSH the loop ends
// when the input is consumed and output room remains; under Z_FINISH only at Z_STREAM_END.
SysError Compressor::Deflate(CompressedPart& part, std::string_view data, int flush) {
  std::size_t at = 0;
  for (;;) {
    // Keeps at least 64 KiB free for each call; the buffer grows from 0 to 65,536, then to 196,608
    // bytes.
    if (part.bytes.size() - part.used < (1u << 16)) {
      part.bytes.resize(part.bytes.size() * 2 + (1u << 16));
    }
    // A call takes at most what a uInt counts.
    constexpr std::size_t kStep = 1u << 30;
    const std::size_t in_now = std::min(data.size() - at, kStep);
    const std::size_t out_now = std::min(part.bytes.size() - part.used, kStep);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
    stream_.avail_in = static_cast<uInt>(in_now);
    stream_.next_out = reinterpret_cast<Bytef*>(part.bytes.data() + part.used);
    stream_.avail_out = static_cast<uInt>(out_now);
    // The caller's flush goes only with the final slice; Z_FINISH on an earlier one would announce
    // the end of the input too soon.
    const bool last = at + in_now == data.size();
    const int result = deflate(&stream_, last ? flush : Z_NO_FLUSH);
    // Z_BUF_ERROR is let through: it only means that no progress was possible, as can happen with
    // an empty piece.
    if (result == Z_STREAM_ERROR) return SysError::Of(EINVAL, "");
    // zlib lowers avail_in and avail_out as it works, so the differences are what it consumed and
    // produced.
    at += in_now - stream_.avail_in;
    part.used += out_now - stream_.avail_out;
    if (result == Z_STREAM_END) return SysError::Ok();
    // Done with this input once deflate had output space to spare.
    if (last && at == data.size() && flush == Z_NO_FLUSH && stream_.avail_out != 0) {
      return SysError::Ok();
    }
  }
}

SysError Compressor::Feed(CompressedPart& part, std::string_view data) {
  // crc32 also takes a uInt length, so 2.5 GiB goes in as 1, 1 and 0.5 GiB. The checksum covers
  // the uncompressed bytes and carries on from the previous piece.
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t step = std::min<std::size_t>(data.size() - at, 1u << 30);
    part.crc = static_cast<std::uint32_t>(
        crc32(part.crc, reinterpret_cast<const Bytef*>(data.data() + at), static_cast<uInt>(step)));
    at += step;
  }
  part.size += data.size();
  return Deflate(part, data, Z_NO_FLUSH);
}

// Z_FINISH brings out what deflate still holds back. The stream takes no more input until the next
// Begin.
SysError Compressor::End(CompressedPart& part) { return Deflate(part, {}, Z_FINISH); }

ZipWriter::ZipWriter(Sink sink, int level, Patch patch)
    : sink_(std::move(sink)), patch_(std::move(patch)), compressor_(level) {}

// A piece is buffered whole or handed over whole. With 1,000,000 bytes waiting, a 60,000-byte
// piece would reach the 1,048,576 limit, so the buffer is drained first and the piece starts the
// next one.
SysError ZipWriter::Put(std::string_view bytes) {
  offset_ += bytes.size();
  if (buffer_.size() + bytes.size() < kSinkChunk) {
    buffer_.append(bytes);
    return SysError::Ok();
  }
  if (SysError error = Drain()) return error;
  // A piece this large skips the copy into buffer_, which Drain has just emptied, so the order
  // holds.
  if (bytes.size() >= kSinkChunk) {
    if (SysError error = sink_(bytes)) error_ = error;
    return error_;
  }
  buffer_.append(bytes);
  return SysError::Ok();
}

SysError ZipWriter::Drain() {
  if (!buffer_.empty() && !error_) {
    if (SysError error = sink_(buffer_)) error_ = error;
  }
  // Cleared after a failure as well; the archive is lost then and later calls return error_.
  buffer_.clear();
  return error_;
}

SysError ZipWriter::Begin(std::string_view name) {
  if (error_) return error_;
  if (SysError error = compressor_.Begin(part_)) return error_ = error;
  name_ = name;
  streamed_ = false;
  return SysError::Ok();
}

SysError ZipWriter::BeginStreamed(std::string_view name) {
  if (error_) return error_;
  if (!patch_) return error_ = SysError::Of(EINVAL, "");
  if (SysError error = compressor_.Begin(part_)) return error_ = error;
  name_ = name;
  streamed_ = true;
  // offset_ is read before PutHeader moves it. The zero checksum and sizes are placeholders that
  // End replaces, and they select the header without a Zip64 field.
  entries_.push_back({std::string(name), 0, 0, 0, offset_});
  return PutHeader(entries_.back());
}

SysError ZipWriter::PutStreamed() {
  const std::string_view bytes(part_.bytes.data(), part_.used);
  // Resetting used only lets the next output overwrite the buffer; bytes still views valid data
  // for Put. It also means that used is no longer the entry's compressed size.
  part_.used = 0;
  return Put(bytes);
}

SysError ZipWriter::Feed(std::string_view data) {
  if (error_) return error_;
  if (SysError error = compressor_.Feed(part_, data)) return error_ = error;
  if (streamed_) return PutStreamed();
  return SysError::Ok();
}

SysError ZipWriter::End() {
  if (error_) return error_;
  if (SysError error = compressor_.End(part_)) return error_ = error;
  if (streamed_) {
    // The last compressed bytes have to pass through Put before offset_ can mark the entry's end.
    if (SysError error = PutStreamed()) return error;
    Entry& entry = entries_.back();
    entry.crc = part_.crc;
    entry.size = part_.size;
    // 30 is the local header's fixed length. An entry at 1,000 with a 10-byte name and offset_ at
    // 6,040 has 5,000 compressed bytes.
    entry.compressed = offset_ - entry.offset - 30 - entry.name.size();
    if (entry.size >= kMax32 || entry.compressed >= kMax32) return error_ = SysError::Of(EFBIG, "");
    if (SysError error = SetHeader(entry)) return error;
    streamed_ = false;
    return SysError::Ok();
  }
  if (SysError error = AddCompressed(name_, part_)) return error;
  // A large entry's buffer is not kept for the small ones after it.
  if (part_.bytes.size() > (8u << 20)) std::string().swap(part_.bytes);
  return SysError::Ok();
}

SysError ZipWriter::Add(std::string_view name, std::string_view data) {
  if (SysError error = Begin(name)) return error;
  if (SysError error = Feed(data)) return error;
  return End();
}

SysError ZipWriter::PutHeader(const Entry& entry) {
  // One large size moves both into the extra field, since a local header's Zip64 field must hold
  // the two together.
  const bool big = entry.size >= kMax32 || entry.compressed >= kMax32;
  std::string header;
  Put32(header, LOCALHEADERMAGIC);
  Put16(header, big ? kVersion64 : kVersion);
  Put16(header, 0);  // flags
  Put16(header, kDeflated);
  Put16(header, 0);  // 00:00
  Put16(header, kDosDate1980);
  Put32(header, entry.crc);
  Put32(header, big ? kMax32 : static_cast<std::uint32_t>(entry.compressed));
  Put32(header, big ? kMax32 : static_cast<std::uint32_t>(entry.size));
  Put16(header, static_cast<std::uint16_t>(entry.name.size()));
  // Two bytes of tag, two of length and two 8-byte sizes make 20.
  Put16(header, big ? 20 : 0);
  header.append(entry.name);
  if (big) {
    Put16(header, ZIP64EXTRAFIELDTAG);
    Put16(header, 16);
    // The uncompressed size comes first here, the reverse of the 32-bit fields above.
    Put64(header, entry.size);
    Put64(header, entry.compressed);
  }
  // One Put for the whole header is what lets SetHeader find it entirely on one side.
  return Put(header);
}

// The checksum and both sizes of a streamed entry, 14 bytes into its header:
// still in the buffer, or handed to the sink already (a header is never
// split between the two).
SysError ZipWriter::SetHeader(const Entry& entry) {
  // Same order as in PutHeader: checksum, compressed size, uncompressed size.
  std::string fields;
  Put32(fields, entry.crc);
  Put32(fields, static_cast<std::uint32_t>(entry.compressed));
  Put32(fields, static_cast<std::uint32_t>(entry.size));
  const std::uint64_t at = entry.offset + 14;
  // Archive position of the buffer's first byte. With offset_ at 1,200,000 and 200,000 bytes
  // buffered it is 1,000,000, so a field at 1,100,014 lies at index 100,014.
  const std::uint64_t buffered_from = offset_ - buffer_.size();
  if (at >= buffered_from) {
    buffer_.replace(static_cast<std::size_t>(at - buffered_from), fields.size(), fields);
    return SysError::Ok();
  }
  if (SysError error = patch_(at, fields)) error_ = error;
  return error_;
}

// The part must have been ended, as its checksum and sizes are final here. Not to be called
// between BeginStreamed and End, which rely on the last entry and on offset_.
SysError ZipWriter::AddCompressed(std::string_view name, const CompressedPart& part) {
  if (error_) return error_;
  entries_.push_back({std::string(name), part.crc, part.size, part.used, offset_});
  if (SysError error = PutHeader(entries_.back())) return error;
  return Put(std::string_view(part.bytes.data(), part.used));
}

SysError ZipWriter::Finish() {
  if (error_) return error_;
  const std::uint64_t directory_at = offset_;
  std::string directory;
  for (const Entry& entry : entries_) {
    std::string extra;
    // Unlike the local header, the directory's field holds just the values that overflow, in this
    // fixed order. A small entry 5 GiB into the archive gets its offset alone, 8 bytes.
    if (entry.size >= kMax32) Put64(extra, entry.size);
    if (entry.compressed >= kMax32) Put64(extra, entry.compressed);
    if (entry.offset >= kMax32) Put64(extra, entry.offset);
    std::string zip64;
    if (!extra.empty()) {
      Put16(zip64, ZIP64EXTRAFIELDTAG);
      Put16(zip64, static_cast<std::uint16_t>(extra.size()));
      zip64 += extra;
    }
    Put32(directory, CENTRALHEADERMAGIC);
    Put16(directory, zip64.empty() ? kVersion : kVersion64);  // made by: MS-DOS
    Put16(directory, zip64.empty() ? kVersion : kVersion64);
    Put16(directory, 0);
    Put16(directory, kDeflated);
    Put16(directory, 0);
    Put16(directory, kDosDate1980);
    Put32(directory, entry.crc);
    Put32(directory, Clip32(entry.compressed));
    Put32(directory, Clip32(entry.size));
    Put16(directory, static_cast<std::uint16_t>(entry.name.size()));
    Put16(directory, static_cast<std::uint16_t>(zip64.size()));
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, Clip32(entry.offset));
    directory += entry.name;
    directory += zip64;
    // Goes out in pieces of about 1 MiB, so that many entries don't build one huge string.
    if (directory.size() >= kSinkChunk) {
      if (SysError error = Put(directory)) return error;
      directory.clear();
    }
  }
  if (SysError error = Put(directory)) return error;
  const std::uint64_t directory_size = offset_ - directory_at;
  const std::uint64_t count = entries_.size();
  std::string end;
  if (count >= kMax16 || directory_at >= kMax32 || directory_size >= kMax32) {
    // Taken before end is written, while offset_ is still where this record will start.
    const std::uint64_t record_at = offset_;
    Put32(end, ZIP64ENDHEADERMAGIC);
    // The record's length after this field: 2 + 2 + 4 + 4 + 4 × 8 = 44.
    Put64(end, 44);
    Put16(end, kVersion64);
    Put16(end, kVersion64);
    Put32(end, 0);
    Put32(end, 0);
    Put64(end, count);
    Put64(end, count);
    Put64(end, directory_size);
    Put64(end, directory_at);
    // The locator, through which a reader coming from the archive's end finds the Zip64 record.
    Put32(end, ZIP64ENDLOCHEADERMAGIC);
    Put32(end, 0);
    Put64(end, record_at);
    Put32(end, 1);
  }
  // Written in both cases; clipped fields send the reader to the Zip64 record.
  Put32(end, ENDHEADERMAGIC);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, count >= kMax16 ? kMax16 : static_cast<std::uint16_t>(count));
  Put16(end, count >= kMax16 ? kMax16 : static_cast<std::uint16_t>(count));
  Put32(end, Clip32(directory_size));
  Put32(end, Clip32(directory_at));
  Put16(end, 0);
  if (SysError error = Put(end)) return error;
  // Without this the tail below 1 MiB would never reach the sink.
  return Drain();
}

}  // namespace velmora::xlsx
