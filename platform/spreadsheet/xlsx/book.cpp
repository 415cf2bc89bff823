#include "platform/spreadsheet/xlsx/book.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/fd_io.h"
#include "platform/spreadsheet/xlsx/workbook_parts.h"
#include "platform/spreadsheet/xlsx/worksheet_part.h"

namespace velmora::xlsx {
namespace {

// zlib's fast matcher: on the sheets of a tree of 100,000 files some 7 %
// more bytes than its default (6) in about three quarters of its time. It
// counts where one thread compresses: a sheet too large for the pool, or a
// machine without one (a folder sheet of 200,000 files: 1.1 s against 1.6).
constexpr int kDeflateLevel = 3;
// A sheet of up to this many cells (some 3 MiB of XML) is compressed by the
// pool, whole; and no more than this many such sheets are out at once.
constexpr std::size_t kPooledCells = 50000;
constexpr std::size_t kMaxInPool = 8;

}  // namespace

Book::~Book() {
  packer_.reset();
  pool_.reset();
}

SysError Book::Open() {
  if (out_ != nullptr || saved_) return SysError::Ok();
  if (SysError error = OutputFile::Open(path_, OutputOptions(), out_)) return error;
  if (out_->kind() != OutputFile::Kind::kReplace) {
    // A device, FIFO or standard stream takes the workbook once it is
    // complete; until then it grows in a file that has no name.
    const int fd = open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int error = errno;
      out_.reset();
      return SysError::Of(error, P_tmpdir);
    }
    staging_.Reset(fd);
  }
  return SysError::Ok();
}

SheetStatus Book::AddWorkbook() {
  if (zip_ != nullptr || saved_) return SheetStatus::kFailed;  // one file, one workbook
  if (SysError error = Open()) {
    error_ = error;
    return SheetStatus::kFailed;
  }
  zip_ = std::make_unique<ZipWriter>(
      [this](std::string_view bytes) { return Sink(bytes); }, kDeflateLevel,
      [this](std::uint64_t at, std::string_view bytes) { return Patch(at, bytes); });
  // Compressing beside the packer pays where there are cores to spare
  // besides the walk's own; elsewhere the packer compresses every sheet.
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores > 2) pool_ = std::make_unique<CompressPool>(std::min(cores / 4 + 1, 4u), kDeflateLevel);
  packer_ =
      std::make_unique<Packer>([this](SheetData& data, std::size_t number) { Pack(data, number); },
                               [this] { FinishPacking(); });
  created_ = std::time(nullptr);
  names_.Add();
  return SheetStatus::kOk;
}

SheetStatus Book::AddSheet() {
  if (zip_ == nullptr) return SheetStatus::kFailed;
  Emit();
  names_.Add();
  return SheetStatus::kOk;
}

SheetStatus Book::Rename(std::size_t index, const std::string& wanted) {
  if (!Writable(index)) return SheetStatus::kFailed;
  return names_.Rename(index, wanted) ? SheetStatus::kOk : SheetStatus::kFailed;
}

SysError Book::Save() {
  if (zip_ == nullptr) return SysError::Of(saved_ ? EINVAL : ENOENT, path_);
  Emit();
  packer_.reset();  // every sheet packed
  pool_.reset();
  if (!error_ && pack_error_) error_ = pack_error_;
  if (!error_) WriteParts();
  if (!error_) Failed(zip_->Finish());
  zip_.reset();
  if (!error_ && staging_.Valid()) {
    if (lseek(staging_.Get(), 0, SEEK_SET) != 0) {
      error_ = SysError::Of(errno, path_);
    } else {
      error_ = out_->WriteFrom(staging_.Get());
    }
  }
  if (!error_) error_ = out_->Commit();
  staging_.Reset();
  out_.reset();
  if (error_) return error_;
  saved_ = true;
  return SysError::Ok();
}

// Where the archive's bytes go: the output's temporary, or the unnamed file
// that a device or stream gets the workbook from.
SysError Book::Sink(std::string_view bytes) {
  if (!staging_.Valid()) return out_->Write(bytes);
  return WriteAll(staging_.Get(), bytes.data(), bytes.size(), path_);
}

// Sets bytes of the archive written already: the file it goes into is
// written from its start. (A write-all helper of the platform's would serve
// here and in Sink.)
SysError Book::Patch(std::uint64_t at, std::string_view bytes) {
  const int fd = staging_.Valid() ? staging_.Get() : out_->fd();
  if (int error = WriteFullyAt(fd, bytes, static_cast<off_t>(at)); error != 0)
    return SysError::Of(error, path_);
  return SysError::Ok();
}

// Keeps the first failure, naming the file where nothing else is named.
bool Book::Failed(SysError error) {
  if (!error) return false;
  if (error.path.empty()) error.path = path_;
  if (!error_) error_ = std::move(error);
  return true;
}

// The sheet being filled goes to the packer under its final name.
void Book::Emit() {
  if (names_.empty() || emitted_ == names_.size()) return;
  SheetData data = std::move(pending_);
  pending_ = SheetData();
  emitted_ = names_.size();
  if (error_ || pack_failed_.load(std::memory_order_relaxed)) return;
  packer_->Push(std::move(data), emitted_);
}

// On the packer's thread: the sheet's part, compressed into the archive.
// Until the packer is finished only this thread touches the archive, the
// output and the cell formats.
// A small sheet's part is made whole and compressed by the pool, and
// written once it and every part before it are; a large one is compressed
// here as it is made, after every part before it, and goes out as it is
// compressed (one that might reach 4 GiB is held compressed until its sizes
// are known, since they decide its header's form).
void Book::Pack(SheetData& data, std::size_t number) {
  if (pack_error_) return;
  const std::string name = "xl/worksheets/sheet" + std::to_string(number) + ".xml";
  const bool first = number == 1;
  SysError error;
  if (pool_ != nullptr && data.cell_count() <= kPooledCells) {
    auto job = std::make_shared<PoolJob>();
    if (!spare_parts_.empty()) {
      job->part.bytes = std::move(spare_parts_.back());
      spare_parts_.pop_back();
    }
    job->name = name;
    error = WorksheetPart(data, first, formats_, [&](std::string_view piece) {
      job->xml.append(piece);
      return SysError::Ok();
    });
    if (!error) {
      pool_->Submit(job);
      in_pool_.push_back(std::move(job));
      error = WriteCompressed(false);
    }
  } else {
    const std::uint64_t bound = WorksheetPartBound(data);
    const bool streamed = bound + bound / 4 + 65536 < 0xFFFFFFFFu;
    error = WriteCompressed(true);
    if (!error) error = streamed ? zip_->BeginStreamed(name) : zip_->Begin(name);
    if (!error && streamed && pool_ != nullptr) {
      PieceRelay relay([&](std::string_view piece) { return zip_->Feed(piece); });
      error = WorksheetPart(data, first, formats_,
                            [&](std::string_view piece) { return relay.Push(piece); });
      SysError relayed = relay.Finish();
      if (!error) error = relayed;
    } else if (!error) {
      error = WorksheetPart(data, first, formats_,
                            [&](std::string_view piece) { return zip_->Feed(piece); });
    }
    if (!error) error = zip_->End();
  }
  data = SheetData();
  Fail(error);
}

// On the packer's thread, after the last sheet.
void Book::FinishPacking() {
  if (!pack_error_) Fail(WriteCompressed(true));
  in_pool_.clear();
}

void Book::Fail(SysError error) {
  if (!error || pack_error_) return;
  pack_error_ = std::move(error);
  if (pack_error_.path.empty()) pack_error_.path = path_;
  pack_failed_.store(true, std::memory_order_relaxed);
}

// Writes the parts the pool has compressed, in order: those done, and the
// oldest ones while too many are out (every one with all).
SysError Book::WriteCompressed(bool all) {
  while (!in_pool_.empty()) {
    const PoolJob& job = *in_pool_.front();
    if (!all && in_pool_.size() <= kMaxInPool && !pool_->Done(job)) break;
    pool_->Wait(job);
    if (job.error) return job.error;
    if (SysError error = zip_->AddCompressed(job.name, job.part)) return error;
    // Its buffer serves a later job (one a large part grew is let go).
    if (job.part.bytes.size() <= (1u << 20)) {
      spare_parts_.push_back(std::move(in_pool_.front()->part.bytes));
    }
    in_pool_.pop_front();
  }
  return SysError::Ok();
}

// The parts that name every sheet or every format, once the last sheet is
// in.
void Book::WriteParts() {
  const std::size_t count = names_.size();
  if (Failed(zip_->Add("docProps/app.xml", AppPart(names_.all())))) return;
  if (Failed(zip_->Add("docProps/core.xml", CorePart(created_)))) return;
  if (Failed(zip_->Add("xl/workbook.xml", WorkbookPart(names_.all())))) return;
  if (Failed(zip_->Add("xl/_rels/workbook.xml.rels", WorkbookRelationshipsPart(count)))) return;
  if (Failed(zip_->Add("xl/styles.xml", StylesPart(formats_.codes())))) return;
  if (Failed(zip_->Add("[Content_Types].xml", ContentTypesPart(count)))) return;
  Failed(zip_->Add("_rels/.rels", PackageRelationshipsPart()));
}

}  // namespace velmora::xlsx
