#include "platform/xlsx/xlsx_spreadsheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/case_fold.h"
#include "platform/output_file.h"
#include "platform/spreadsheet_cells.h"
#include "platform/unique_fd.h"
#include "platform/utf8.h"
#include "platform/xlsx/xlsx_text.h"
#include "platform/xlsx/zip_writer.h"

namespace velmora::xlsx {
namespace {

constexpr int kMaxRows = 1048576;  // the format's limits
constexpr int kMaxColumns = 16384;

// The key under which two sheet names count as the same: letter case does
// not matter, in any script.
std::string Folded(const std::string& name) { return FoldUtf8(name); }

// A control character, U+FFFE or U+FFFF: text that XML cannot hold in a
// name (a cell has an escape for them, a sheet name has none).
bool HasNoXmlCharacter(const std::string& name) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    const auto c = static_cast<unsigned char>(name[at]);
    if (c < 0x20) return true;
    if (c == 0xEF && at + 2 < name.size() && static_cast<unsigned char>(name[at + 1]) == 0xBF &&
        (static_cast<unsigned char>(name[at + 2]) & 0xFE) == 0xBE) {
      return true;
    }
  }
  return false;
}

bool NameAllowed(const std::string& name) {
  if (name.empty() || name.front() == '\'' || name.back() == '\'') return false;
  return name.find_first_of("[]*?:/\\") == std::string::npos && !HasNoXmlCharacter(name);
}

// A format given in the office's en-US notation as the file holds it: with
// the locale it was read in (so that a reader in another language shows
// "AM/PM" as given) and its blanks escaped, as the office writes it.
std::string FileFormatCode(const std::string& code) {
  if (code == "@" || code.empty() || code.front() == '[' || code.find('"') != std::string::npos)
    return code;
  std::string file = "[$-409]";
  for (char c : code) {
    if (c == ' ') file += '\\';
    file += c;
  }
  return file;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at text[at]; their count.
std::size_t Digits(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && Digit(text[at])) ++at;
  return at - start;
}

bool IgnoreCaseEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A number as a user would type it in the en-US notation: an optional
// sign or "$", digits with thousands separators, a fraction, an exponent,
// an optional "%".
bool NumberInput(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  if (at < text.size() && text[at] == '$') ++at;
  std::size_t digits = 0;
  while (at < text.size() && (Digit(text[at]) || (text[at] == ',' && digits > 0))) {
    digits += Digit(text[at]) ? 1 : 0;
    ++at;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    digits += Digits(text, at);
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (Digits(text, at) == 0) return false;
  }
  if (at < text.size() && text[at] == '%') ++at;
  return at == text.size();
}

bool AmPm(std::string_view text) {
  return IgnoreCaseEquals(text, "AM") || IgnoreCaseEquals(text, "PM");
}

// A time: H:mm, H:mm:ss, with an optional fraction and AM/PM, or an hour
// with AM/PM.
bool TimeInput(std::string_view text, std::size_t at = 0) {
  if (Digits(text, at) == 0 || at >= text.size()) return false;
  if (text[at] == ' ' && AmPm(text.substr(at + 1))) return true;
  if (AmPm(text.substr(at))) return true;
  if (text[at] != ':') return false;
  ++at;
  if (Digits(text, at) == 0) return false;
  if (at < text.size() && text[at] == ':') {
    ++at;
    if (Digits(text, at) == 0) return false;
    if (at < text.size() && text[at] == '.') {
      ++at;
      Digits(text, at);
    }
  }
  if (at < text.size() && text[at] == ' ') ++at;
  if (at + 2 == text.size())
    return IgnoreCaseEquals(text.substr(at), "AM") || IgnoreCaseEquals(text.substr(at), "PM");
  return at == text.size();
}

// A date: month/day or month/day/year, or year-month-day, with an
// optional time after a blank.
bool DateInput(std::string_view text) {
  std::size_t at = 0;
  if (Digits(text, at) == 0) return false;
  int groups = 1;
  char joint = 0;
  while (at < text.size() && groups < 3 &&
         (text[at] == '-' || text[at] == '/' || text[at] == '.')) {
    if (joint != 0 && text[at] != joint) return false;
    joint = text[at++];
    if (Digits(text, at) == 0) return false;
    ++groups;
  }
  if (groups < 2 || joint == '.' || (joint == '-' && groups < 3)) return false;
  if (at == text.size()) return true;
  return text[at] == ' ' && TimeInput(text, at + 1);
}

// Text that the office would have read as a number, a date, a time, a
// truth value or a formula had it been typed: the office stores such a text
// with the text format "@", so that it stays text when edited.
bool NeedsTextFormat(std::string_view text) {
  if (text.size() > 1 && text[0] == '=') return true;
  if (IgnoreCaseEquals(text, "TRUE") || IgnoreCaseEquals(text, "FALSE")) return true;
  return NumberInput(text) || TimeInput(text) || DateInput(text);
}

}  // namespace

struct ColumnSetting {
  bool has_width = false;
  int width = 0;
  const std::string* format = nullptr;  // owned by the book's format table
};

// A cell as the sheet holds it until it is written: a number, or a text
// kept in the sheet's one buffer of texts (no allocation per cell).
struct Cell {
  std::int32_t row;
  std::int32_t column;
  std::uint64_t value;      // a number's bits, or where its text begins
  std::uint32_t text_size;  // kNumberCell for a number
};
constexpr std::uint32_t kNumberCell = 0xFFFFFFFF;

struct SheetData {
  std::map<int, ColumnSetting> columns;
  std::deque<Cell> cells;  // grows without moving what it holds
  std::string texts;

  bool IsText(const Cell& cell) const { return cell.text_size != kNumberCell; }
  std::string_view Text(const Cell& cell) const {
    return std::string_view(texts.data() + cell.value, cell.text_size);
  }
  double Number(const Cell& cell) const { return std::bit_cast<double>(cell.value); }
  void AddNumber(int row, int column, double number) {
    cells.push_back({row, column, std::bit_cast<std::uint64_t>(number), kNumberCell});
  }
  void AddText(int row, int column, std::string_view text) {
    cells.push_back({row, column, texts.size(), static_cast<std::uint32_t>(text.size())});
    texts.append(text);
  }
};

namespace {

void AppendNumber(std::string& out, std::uint64_t value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}

// A number as the format's readers expect it and as printf's "%.16G" has
// it: 16 significant digits, trailing zeros dropped.
void AppendDouble(std::string& out, double value) {
  char text[40];
  char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16).ptr;
  for (char* c = text; c < end; ++c) {
    if (*c == 'e') *c = 'E';
  }
  out.append(text, end);
}

void AppendColumnName(std::string& out, int column) {
  char letters[4];
  int count = 0;
  while (column > 0 && count < 4) {
    letters[count++] = static_cast<char>('A' + (column - 1) % 26);
    column = (column - 1) / 26;
  }
  while (count > 0) out += letters[--count];
}

void AppendCellName(std::string& out, int row, int column) {
  AppendColumnName(out, column);
  AppendNumber(out, static_cast<std::uint64_t>(row));
}

// Text of an element or an attribute (quotes escaped too when quoted).
void AppendEscaped(std::string& out, std::string_view text, bool quoted) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += quoted ? "&quot;" : "\"";
        break;
      default:
        out += c;
    }
  }
}

constexpr double kDefaultWidth = 8.43;
constexpr std::size_t kMaxTextBytes = 32767;
// zlib's fast matcher: on the sheets of a tree of 100,000 files some 7 %
// more bytes than its default (6) in about three quarters of its time. It
// counts where one thread compresses: a sheet too large for the pool, or a
// machine without one (a folder sheet of 200,000 files: 1.1 s against 1.6).
constexpr int kDeflateLevel = 3;
// A sheet of up to this many cells (some 3 MiB of XML) is compressed by the
// pool, whole; and no more than this many such sheets are out at once.
constexpr std::size_t kPooledCells = 50000;
constexpr std::size_t kMaxInPool = 8;

constexpr std::string_view kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";

}  // namespace

// Turns finished sheets into archive entries on a thread of its own, so that
// one sheet is made and written while the walk fills the next. Besides the
// sheet it works on it takes one more; a walk that runs ahead waits for it.
class Packer {
 public:
  // pack takes each sheet in turn; finish runs last, on the same thread.
  Packer(std::function<void(SheetData&, std::size_t)> pack, std::function<void()> finish)
      : pack_(std::move(pack)), finish_(std::move(finish)), thread_([this] { Run(); }) {}
  // Packs what it was given and finishes, then ends the thread.
  ~Packer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;

  void Push(SheetData data, std::size_t number) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_; });
    next_ = std::move(data);
    number_ = number;
    waiting_ = true;
    lock.unlock();
    changed_.notify_all();
  }

 private:
  void Run() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return waiting_ || done_; });
      if (!waiting_) {
        lock.unlock();
        finish_();
        return;
      }
      SheetData data = std::move(next_);
      next_ = SheetData();
      const std::size_t number = number_;
      waiting_ = false;
      lock.unlock();
      changed_.notify_all();
      pack_(data, number);
    }
  }

  std::function<void(SheetData&, std::size_t)> pack_;
  std::function<void()> finish_;
  std::mutex mutex_;
  std::condition_variable changed_;
  SheetData next_;
  std::size_t number_ = 0;
  bool waiting_ = false;
  bool done_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

// A small sheet's part to compress on another thread.
struct PoolJob {
  std::string name;
  std::string xml;
  CompressedPart part;
  SysError error;
  bool done = false;  // under the pool's lock
};

// Threads that compress small sheets' parts side by side, so that the
// packer, which writes them in order, is not held up by zlib. A sheet's
// part is compressed by one thread, whole.
class CompressPool {
 public:
  CompressPool(unsigned threads, int level) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this, level] { Run(level); });
  }
  ~CompressPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  CompressPool(const CompressPool&) = delete;
  CompressPool& operator=(const CompressPool&) = delete;

  void Submit(std::shared_ptr<PoolJob> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(job));
    }
    work_.notify_one();
  }
  bool Done(const PoolJob& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    return job.done;
  }
  void Wait(const PoolJob& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return job.done; });
  }

 private:
  void Run(int level) {
    Compressor compressor(level);
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::shared_ptr<PoolJob> job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      SysError error = compressor.Begin(job->part);
      if (!error) error = compressor.Feed(job->part, job->xml);
      if (!error) error = compressor.End(job->part);
      std::string().swap(job->xml);
      lock.lock();
      job->error = error;
      job->done = true;
      lock.unlock();
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable finished_;
  std::deque<std::shared_ptr<PoolJob>> queue_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

class Book {
 public:
  explicit Book(std::string path) : path_(std::move(path)) {}
  // A workbook not saved: the packer stops before the archive and the
  // output (its temporary removed) go.
  ~Book() {
    packer_.reset();
    pool_.reset();
  }
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  bool HasWorkbook() const { return zip_ != nullptr || saved_; }
  std::size_t current() const { return names_.size() - 1; }
  bool Writable(std::size_t index) const {
    return zip_ != nullptr && !names_.empty() && index == current();
  }
  SheetData& data() { return pending_; }
  const std::string& name(std::size_t index) const { return names_[index]; }

  SysError Open() {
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

  SheetStatus AddWorkbook() {
    if (zip_ != nullptr || saved_) return SheetStatus::kFailed;  // one file, one workbook
    if (SysError error = Open()) {
      error_ = error;
      return SheetStatus::kFailed;
    }
    zip_ = std::make_unique<ZipWriter>([this](std::string_view bytes) { return Sink(bytes); },
                                       kDeflateLevel);
    // Compressing beside the packer pays where there are cores to spare
    // besides the walk's own; elsewhere the packer compresses every sheet.
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores > 2)
      pool_ = std::make_unique<CompressPool>(std::min(cores / 4 + 1, 4u), kDeflateLevel);
    packer_ = std::make_unique<Packer>(
        [this](SheetData& data, std::size_t number) { Pack(data, number); },
        [this] { FinishPacking(); });
    created_ = std::time(nullptr);
    AddName();
    return SheetStatus::kOk;
  }

  SheetStatus AddSheet() {
    if (zip_ == nullptr) return SheetStatus::kFailed;
    Emit();
    AddName();
    return SheetStatus::kOk;
  }

  // Renames the sheet being filled; kFailed (old name kept) when the name
  // is not allowed or another sheet has it.
  SheetStatus Rename(std::size_t index, const std::string& wanted) {
    if (!Writable(index) || !IsValidUtf8(wanted)) return SheetStatus::kFailed;
    const std::string name = SheetNameCut(wanted);
    if (!NameAllowed(name)) return SheetStatus::kFailed;
    const std::string key = Folded(name);
    auto found = taken_.find(key);
    if (found != taken_.end() && found->second != index) return SheetStatus::kFailed;
    return Keep(index, name, key);
  }

  const std::string* Format(const std::string& code) { return &*formats_.insert(code).first; }

  SysError Save() {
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

 private:
  // Where the archive's bytes go: the output's temporary, or the unnamed
  // file that a device or stream gets the workbook from.
  SysError Sink(std::string_view bytes) {
    if (!staging_.Valid()) return out_->Write(bytes);
    while (!bytes.empty()) {
      const ssize_t wrote = write(staging_.Get(), bytes.data(), bytes.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return SysError::Of(errno, path_);
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return SysError::Ok();
  }

  // Keeps the first failure, naming the file where nothing else is named.
  bool Failed(SysError error) {
    if (!error) return false;
    if (error.path.empty()) error.path = path_;
    if (!error_) error_ = std::move(error);
    return true;
  }

  void AddName() {
    // The office's rule for a new sheet: "Sheet" and the first number from
    // the count of sheets plus one that no sheet has.
    for (std::size_t number = names_.size() + 1;; ++number) {
      std::string name = "Sheet" + std::to_string(number);
      std::string key = Folded(name);
      if (taken_.count(key) != 0) continue;
      names_.push_back(name);
      taken_.emplace(std::move(key), names_.size() - 1);
      return;
    }
  }

  SheetStatus Keep(std::size_t index, const std::string& name, const std::string& key) {
    taken_.erase(Folded(names_[index]));
    names_[index] = name;
    taken_[key] = index;
    return SheetStatus::kOk;
  }

  // The cell format (index into the style sheet's cell formats, 0 the
  // default) for a number format, made at its first use.
  int Style(const std::string* code) {
    if (code == nullptr) return 0;
    std::string file_code = FileFormatCode(*code);
    auto [at, added] = styles_.emplace(std::move(file_code), 0);
    if (added) {
      style_codes_.push_back(at->first);
      at->second = static_cast<int>(style_codes_.size());
    }
    return at->second;
  }

  // The sheet being filled goes to the packer under its final name.
  void Emit() {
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
  // written once it and every part before it are; a large one is fed to
  // the archive here a piece at a time, after every part before it, so that
  // only its compressed part is held whole.
  void Pack(SheetData& data, std::size_t number) {
    if (pack_error_) return;
    const std::string name = "xl/worksheets/sheet" + std::to_string(number) + ".xml";
    SysError error;
    if (pool_ != nullptr && data.cells.size() <= kPooledCells) {
      auto job = std::make_shared<PoolJob>();
      job->name = name;
      error = SheetPart(data, number, [&](std::string_view piece) {
        job->xml.append(piece);
        return SysError::Ok();
      });
      if (!error) {
        pool_->Submit(job);
        in_pool_.push_back(std::move(job));
        error = WriteCompressed(false);
      }
    } else {
      error = WriteCompressed(true);
      if (!error) error = zip_->Begin(name);
      if (!error) {
        error = SheetPart(data, number, [&](std::string_view piece) { return zip_->Feed(piece); });
      }
      if (!error) error = zip_->End();
    }
    Fail(error);
  }

  // On the packer's thread, after the last sheet.
  void FinishPacking() {
    if (!pack_error_) Fail(WriteCompressed(true));
    in_pool_.clear();
  }

  void Fail(SysError error) {
    if (!error || pack_error_) return;
    pack_error_ = std::move(error);
    if (pack_error_.path.empty()) pack_error_.path = path_;
    pack_failed_.store(true, std::memory_order_relaxed);
  }

  // Writes the parts the pool has compressed, in order: those done, and
  // the oldest ones while too many are out (every one with all).
  SysError WriteCompressed(bool all) {
    while (!in_pool_.empty()) {
      const PoolJob& job = *in_pool_.front();
      if (!all && in_pool_.size() <= kMaxInPool && !pool_->Done(job)) break;
      pool_->Wait(job);
      if (job.error) return job.error;
      if (SysError error = zip_->AddCompressed(job.name, job.part)) return error;
      in_pool_.pop_front();
    }
    return SysError::Ok();
  }

  // The sheet's part, handed to feed a piece at a time.
  SysError SheetPart(SheetData& data, std::size_t number,
                     const std::function<SysError(std::string_view)>& feed) {
    // The last write to a cell wins; rows go out in order.
    // (A sheet filled in order, as the sheet writers fill it, needs no sort
    // and no sort's copy of its cells.)
    const auto before = [](const Cell& a, const Cell& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    if (!std::is_sorted(data.cells.begin(), data.cells.end(), before)) {
      std::stable_sort(data.cells.begin(), data.cells.end(), before);
    }
    auto kept = [&](std::size_t i) {
      const Cell& cell = data.cells[i];
      if (i + 1 < data.cells.size() && data.cells[i + 1].row == cell.row &&
          data.cells[i + 1].column == cell.column) {
        return false;
      }
      // An empty text leaves the cell empty, as in the office.
      return !data.IsText(cell) || cell.text_size != 0;
    };
    int first_row = 0;
    int last_row = 0;
    int first_column = 0;
    int last_column = 0;
    bool any = false;
    std::size_t text_bytes = 0;
    for (std::size_t i = 0; i < data.cells.size(); ++i) {
      if (!kept(i)) continue;
      const Cell& cell = data.cells[i];
      if (data.IsText(cell)) {
        if (cell.text_size > kMaxTextBytes) return SysError::Of(EINVAL, path_);
        text_bytes += cell.text_size;
      }
      if (!any) {
        first_row = last_row = cell.row;
        first_column = last_column = cell.column;
        any = true;
      }
      last_row = cell.row;
      first_column = std::min(first_column, cell.column);
      last_column = std::max(last_column, cell.column);
    }

    constexpr std::size_t kPiece = 256 * 1024;
    std::string xml;
    xml.reserve(std::min<std::size_t>(kPiece, 1024 + text_bytes + data.cells.size() * 48) + 8192);
    const bool first = number == 1;
    xml += kXmlHead;
    xml += "<worksheet xmlns=\"";
    xml += kMainNamespace;
    xml += "\" xmlns:r=\"";
    xml += kRelationships;
    xml += "\"><dimension ref=\"";
    if (!any) {
      xml += "A1";
    } else {
      AppendCellName(xml, first_row, first_column);
      if (first_row != last_row || first_column != last_column) {
        xml += ':';
        AppendCellName(xml, last_row, last_column);
      }
    }
    xml += "\"/><sheetViews><sheetView ";
    if (first) xml += "tabSelected=\"1\" ";
    xml += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";

    // Each column's settings, and the cell format its cells take.
    std::map<int, int> column_styles;
    if (!data.columns.empty()) {
      xml += "<cols>";
      for (const auto& [column, setting] : data.columns) {
        bool hidden = false;
        double width = kDefaultWidth;
        if (setting.has_width) {
          if (setting.width == 0) {
            hidden = true;
            width = 0;
          } else {
            width = FileColumnWidth(setting.width);
          }
        } else {
          width = FileColumnWidth(width);
        }
        const int style = Style(setting.format);
        if (style != 0) column_styles[column] = style;
        xml += "<col min=\"";
        AppendNumber(xml, static_cast<std::uint64_t>(column));
        xml += "\" max=\"";
        AppendNumber(xml, static_cast<std::uint64_t>(column));
        xml += "\" width=\"";
        AppendDouble(xml, width);
        xml += '"';
        if (style != 0) {
          xml += " style=\"";
          AppendNumber(xml, static_cast<std::uint64_t>(style));
          xml += '"';
        }
        if (hidden) xml += " hidden=\"1\"";
        if (setting.has_width) xml += " customWidth=\"1\"";
        xml += "/>";
      }
      xml += "</cols>";
    }

    if (!any) {
      xml += "<sheetData/>";
    } else {
      xml += "<sheetData>";
      int row = 0;
      std::string_view text_style;
      for (std::size_t i = 0; i < data.cells.size(); ++i) {
        if (!kept(i)) continue;
        const Cell& cell = data.cells[i];
        if (cell.row != row) {
          if (row != 0) xml += "</row>";
          if (xml.size() >= kPiece) {
            if (SysError error = feed(xml)) return error;
            xml.clear();
          }
          row = cell.row;
          xml += "<row r=\"";
          AppendNumber(xml, static_cast<std::uint64_t>(row));
          xml += "\">";
        }
        int style = 0;
        if (auto found = column_styles.find(cell.column); found != column_styles.end()) {
          style = found->second;
        }
        const bool is_text = data.IsText(cell);
        const std::string_view text = is_text ? data.Text(cell) : std::string_view();
        if (is_text && NeedsTextFormat(text)) {
          static const std::string kText = "@";
          style = Style(&kText);
        }
        xml += "<c r=\"";
        AppendCellName(xml, cell.row, cell.column);
        xml += '"';
        if (style != 0) {
          xml += " s=\"";
          AppendNumber(xml, static_cast<std::uint64_t>(style));
          xml += '"';
        }
        if (!is_text) {
          xml += "><v>";
          AppendDouble(xml, data.Number(cell));
          xml += "</v></c>";
          continue;
        }
        // Blanks at either end are kept as they are (a control character
        // there goes out escaped, no blank).
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
        xml += blank(text.front()) || blank(text.back())
                   ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                   : " t=\"inlineStr\"><is><t>";
        AppendCellText(xml, text);
        xml += "</t></is></c>";
      }
      xml += "</row></sheetData>";
    }
    xml +=
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/></worksheet>";
    data = SheetData();
    return feed(xml);
  }

  // The parts that name every sheet or every format, once the last sheet
  // is in.
  void WriteParts() {
    const std::size_t count = names_.size();
    std::string part;

    part = kXmlHead;
    part +=
        "<Properties "
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity>"
        "<ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" "
        "baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>"
        "<vt:variant><vt:i4>";
    AppendNumber(part, count);
    part += "</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"";
    AppendNumber(part, count);
    part += "\" baseType=\"lpstr\">";
    for (const std::string& name : names_) {
      part += "<vt:lpstr>";
      AppendEscaped(part, name, false);
      part += "</vt:lpstr>";
    }
    part +=
        "</vt:vector></TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate>"
        "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>"
        "<AppVersion>12.0000</AppVersion></Properties>";
    if (Failed(zip_->Add("docProps/app.xml", part))) return;

    char stamp[32] = "1970-01-01T00:00:00Z";
    tm utc = {};
    if (gmtime_r(&created_, &utc) != nullptr) {
      std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    }
    part = kXmlHead;
    part +=
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator></dc:creator>"
        "<cp:lastModifiedBy></cp:lastModifiedBy><dcterms:created xsi:type=\"dcterms:W3CDTF\">";
    part += stamp;
    part += "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">";
    part += stamp;
    part += "</dcterms:modified></cp:coreProperties>";
    if (Failed(zip_->Add("docProps/core.xml", part))) return;

    part = kXmlHead;
    part += "<workbook xmlns=\"";
    part += kMainNamespace;
    part += "\" xmlns:r=\"";
    part += kRelationships;
    part +=
        "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
        "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView xWindow=\"240\" "
        "yWindow=\"15\" windowWidth=\"16095\" windowHeight=\"9660\"/></bookViews><sheets>";
    for (std::size_t i = 0; i < count; ++i) {
      part += "<sheet name=\"";
      AppendSheetName(part, names_[i]);
      part += "\" sheetId=\"";
      AppendNumber(part, i + 1);
      part += "\" r:id=\"rId";
      AppendNumber(part, i + 1);
      part += "\"/>";
    }
    part += "</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
    if (Failed(zip_->Add("xl/workbook.xml", part))) return;

    part = kXmlHead;
    part += "<Relationships xmlns=\"";
    part += kPackageRelationships;
    part += "\">";
    for (std::size_t i = 0; i < count; ++i) {
      part += "<Relationship Id=\"rId";
      AppendNumber(part, i + 1);
      part += "\" Type=\"";
      part += kRelationships;
      part += "/worksheet\" Target=\"worksheets/sheet";
      AppendNumber(part, i + 1);
      part += ".xml\"/>";
    }
    part += "<Relationship Id=\"rId";
    AppendNumber(part, count + 1);
    part += "\" Type=\"";
    part += kRelationships;
    part += "/styles\" Target=\"styles.xml\"/></Relationships>";
    if (Failed(zip_->Add("xl/_rels/workbook.xml.rels", part))) return;

    part = kXmlHead;
    part += "<styleSheet xmlns=\"";
    part += kMainNamespace;
    part += "\">";
    if (!style_codes_.empty()) {
      // Every format here is one of the file's own, numbered from 164.
      part += "<numFmts count=\"";
      AppendNumber(part, style_codes_.size());
      part += "\">";
      for (std::size_t i = 0; i < style_codes_.size(); ++i) {
        part += "<numFmt numFmtId=\"";
        AppendNumber(part, 164 + i);
        part += "\" formatCode=\"";
        AppendEscaped(part, style_codes_[i], true);
        part += "\"/>";
      }
      part += "</numFmts>";
    }
    part +=
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
        "</font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\">"
        "<border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "</cellStyleXfs><cellXfs count=\"";
    AppendNumber(part, style_codes_.size() + 1);
    part += "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    for (std::size_t i = 0; i < style_codes_.size(); ++i) {
      part += "<xf numFmtId=\"";
      AppendNumber(part, 164 + i);
      part += "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    }
    part +=
        "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
        "</cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\" "
        "defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
        "</styleSheet>";
    if (Failed(zip_->Add("xl/styles.xml", part))) return;

    constexpr std::string_view kTypes = "application/vnd.openxmlformats-";
    part = kXmlHead;
    part +=
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"";
    part += kTypes;
    part +=
        "package.relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    auto override_part = [&](std::string_view name, std::string_view type) {
      part += "<Override PartName=\"";
      part += name;
      part += "\" ContentType=\"";
      part += kTypes;
      part += type;
      part += "\"/>";
    };
    override_part("/docProps/app.xml", "officedocument.extended-properties+xml");
    override_part("/docProps/core.xml", "package.core-properties+xml");
    override_part("/xl/styles.xml", "officedocument.spreadsheetml.styles+xml");
    override_part("/xl/workbook.xml", "officedocument.spreadsheetml.sheet.main+xml");
    for (std::size_t i = 0; i < count; ++i) {
      override_part("/xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                    "officedocument.spreadsheetml.worksheet+xml");
    }
    part += "</Types>";
    if (Failed(zip_->Add("[Content_Types].xml", part))) return;

    part = kXmlHead;
    part += "<Relationships xmlns=\"";
    part += kPackageRelationships;
    part += "\"><Relationship Id=\"rId1\" Type=\"";
    part += kRelationships;
    part += "/officeDocument\" Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" Type=\"";
    part += kPackageRelationships;
    part +=
        "/metadata/core-properties\" Target=\"docProps/core.xml\"/><Relationship Id=\"rId3\" "
        "Type=\"";
    part += kRelationships;
    part += "/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";
    Failed(zip_->Add("_rels/.rels", part));
  }

  std::string path_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t> taken_;  // folded name -> sheet
  std::size_t emitted_ = 0;                             // sheets in the archive
  SheetData pending_;
  std::set<std::string> formats_;         // number formats as given
  std::map<std::string, int> styles_;     // file format code -> cell format
  std::vector<std::string> style_codes_;  // by cell format, from 1
  std::unique_ptr<OutputFile> out_;       // the target, until the workbook is saved
  UniqueFd staging_;                      // where the archive goes first, when not out_
  std::unique_ptr<ZipWriter> zip_;        // the workbook being written
  std::time_t created_ = 0;
  SysError error_;  // the first failure
  bool saved_ = false;
  SysError pack_error_;  // the packer's first failure, its own until it is finished
  std::atomic<bool> pack_failed_{false};
  std::unique_ptr<CompressPool> pool_;            // after the packer, that waits for it
  std::deque<std::shared_ptr<PoolJob>> in_pool_;  // the packer's, in sheet order
  std::unique_ptr<Packer> packer_;
};

namespace {

class XlsxWorksheet final : public Worksheet {
 public:
  XlsxWorksheet(std::shared_ptr<Book> book, std::size_t index)
      : book_(std::move(book)), index_(index) {}

  SheetStatus PutColumnWidth(std::string_view columns, int width) override {
    int first = 0;
    int last = 0;
    if (!book_->Writable(index_) || width < 0 || width > 255 ||
        !ParseColumnRange(columns, first, last)) {
      return SheetStatus::kFailed;
    }
    for (int column = first; column <= last; ++column) {
      ColumnSetting& setting = book_->data().columns[column];
      setting.has_width = true;
      setting.width = width;
    }
    return SheetStatus::kOk;
  }

  SheetStatus PutNumberFormatLocal(std::string_view columns, std::string_view format) override {
    int first = 0;
    int last = 0;
    if (!book_->Writable(index_) || format.empty() || !IsValidUtf8(format) ||
        !ParseColumnRange(columns, first, last)) {
      return SheetStatus::kFailed;
    }
    const std::string* code = book_->Format(std::string(format));
    for (int column = first; column <= last; ++column) {
      book_->data().columns[column].format = code;
    }
    return SheetStatus::kOk;
  }

  SheetStatus PutCell(int row, int column, const CellValue& value) override {
    if (!book_->Writable(index_) || row < 1 || row > kMaxRows || column < 1 ||
        column > kMaxColumns) {
      return SheetStatus::kFailed;
    }
    SheetData& data = book_->data();
    if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
      data.AddNumber(row, column, static_cast<double>(*number));
      return SheetStatus::kOk;
    }
    const std::string& text = std::get<std::string>(value);
    double number_value = 0;
    if (TextAsNumber(text, number_value)) {
      data.AddNumber(row, column, number_value);
    } else if (IsValidUtf8(text) && text.size() < kNumberCell) {
      data.AddText(row, column, text);
    } else {
      return SheetStatus::kFailed;
    }
    return SheetStatus::kOk;
  }

  SheetStatus PutRangeValue(std::string_view address, const CellValue& value) override {
    int row = 0;
    int column = 0;
    if (!ParseCellAddress(address, row, column)) return SheetStatus::kFailed;
    return PutCell(row, column, value);
  }

  SheetStatus PutName(std::string_view name) override {
    return book_->Rename(index_, std::string(name));
  }

  SheetStatus Flush() override { return SheetStatus::kOk; }

  SheetStatus GetName(std::string& name) override {
    name = book_->name(index_);
    return SheetStatus::kOk;
  }

  SheetStatus GetCell(int row, int column, CellContent& content) override {
    if (!book_->Writable(index_)) return SheetStatus::kFailed;
    content = CellContent();
    const SheetData& data = book_->data();
    for (auto it = data.cells.rbegin(); it != data.cells.rend(); ++it) {
      if (it->row != row || it->column != column) continue;
      if (!data.IsText(*it)) {
        content.kind = CellContent::Kind::kNumber;
        content.number = data.Number(*it);
        char text[32];
        std::snprintf(text, sizeof text, "%.15g", content.number);
        content.text = text;
      } else if (it->text_size != 0) {
        content.kind = CellContent::Kind::kText;
        content.text = std::string(data.Text(*it));
      }
      break;
    }
    return SheetStatus::kOk;
  }

 private:
  std::shared_ptr<Book> book_;
  std::size_t index_;
};

class XlsxWorkbook final : public Workbook {
 public:
  explicit XlsxWorkbook(std::shared_ptr<Book> book) : book_(std::move(book)) {}

  SheetStatus SheetsAdd(std::unique_ptr<Worksheet>& sheet) override {
    sheet.reset();
    if (book_->AddSheet() != SheetStatus::kOk) return SheetStatus::kFailed;
    sheet = std::make_unique<XlsxWorksheet>(book_, book_->current());
    return SheetStatus::kOk;
  }

  SheetStatus GetActiveSheet(std::unique_ptr<Worksheet>& sheet) override {
    sheet = std::make_unique<XlsxWorksheet>(book_, book_->current());
    return SheetStatus::kOk;
  }

 private:
  std::shared_ptr<Book> book_;
};

class XlsxApplication final : public SpreadsheetApplication {
 public:
  explicit XlsxApplication(std::shared_ptr<Book> book) : book_(std::move(book)) {}

  SheetStatus PutVisible(bool) override { return SheetStatus::kOk; }

  SheetStatus GetActiveWorkbook(std::unique_ptr<Workbook>& workbook) override {
    workbook.reset();
    if (book_->Writable(book_->current())) workbook = std::make_unique<XlsxWorkbook>(book_);
    return SheetStatus::kOk;
  }

  SheetStatus WorkbooksAdd(std::unique_ptr<Workbook>& workbook) override {
    workbook.reset();
    if (book_->AddWorkbook() != SheetStatus::kOk) return SheetStatus::kFailed;
    workbook = std::make_unique<XlsxWorkbook>(book_);
    return SheetStatus::kOk;
  }

 private:
  std::shared_ptr<Book> book_;
};

}  // namespace
}  // namespace velmora::xlsx

namespace velmora {

XlsxSpreadsheet::XlsxSpreadsheet(std::string path)
    : book_(std::make_shared<xlsx::Book>(std::move(path))) {}

XlsxSpreadsheet::~XlsxSpreadsheet() = default;

SheetStatus XlsxSpreadsheet::Attach(std::unique_ptr<SpreadsheetApplication>& app) {
  app = std::make_unique<xlsx::XlsxApplication>(book_);
  return SheetStatus::kOk;
}

SheetStatus XlsxSpreadsheet::Create(std::unique_ptr<SpreadsheetApplication>& app) {
  return Attach(app);
}

bool XlsxSpreadsheet::HasWorkbook() const { return book_->HasWorkbook(); }

SysError XlsxSpreadsheet::Open() { return book_->Open(); }

SysError XlsxSpreadsheet::Save() { return book_->Save(); }

}  // namespace velmora
