#include "platform/xlsx/xlsx_spreadsheet.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/output_file.h"
#include "platform/spreadsheet_cells.h"
#include "platform/unique_fd.h"
#include "platform/utf8.h"

namespace velmora::xlsx {
namespace {

constexpr int kMaxRows = LXW_ROW_MAX;
constexpr int kMaxColumns = LXW_COL_MAX;
constexpr std::size_t kMaxNameCharacters = 31;

// The first count characters (code points) of valid UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

// The key under which two sheet names count as the same: letter case does
// not matter, in any script.
std::string Folded(const std::string& name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
      .toCaseFolded()
      .toStdString();
}

bool NameAllowed(const std::string& name) {
  if (name.empty() || name.front() == '\'' || name.back() == '\'') return false;
  return name.find_first_of("[]*?:/\\") == std::string::npos;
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

// A width in character units as the file holds it. The office keeps the
// width it sets as (7 w + 5) pixels at 96 per inch and writes that to the
// file in units of its default font's character (127 twips); the library
// takes a width from which it makes whole pixels of 7 to a character plus
// 5, so the width given to it is the one that lands nearest.
double LibraryWidth(int characters) {
  const double pixels = 7.0 * characters + 5;
  const double twips = pixels * 1440 / 96;
  const double file_characters = twips / 127;
  const double file_pixels = std::round(file_characters * 7);
  return (file_pixels - 5) / 7;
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

struct Cell {
  int row;
  int column;
  std::variant<double, std::string> value;
};

struct SheetData {
  std::map<int, ColumnSetting> columns;
  std::vector<Cell> cells;
};

class Book {
 public:
  explicit Book(std::string path) : path_(std::move(path)) {}
  ~Book() {
    if (workbook_ != nullptr) {
      lxw_workbook_free(workbook_);
      workbook_ = nullptr;
    }
    RestoreFileLimit();
  }

  bool HasWorkbook() const { return workbook_ != nullptr || saved_; }
  std::size_t current() const { return names_.size() - 1; }
  bool Writable(std::size_t index) const {
    return workbook_ != nullptr && !names_.empty() && index == current();
  }
  SheetData& data() { return pending_; }
  const std::string& name(std::size_t index) const { return names_[index]; }

  SysError Open() {
    if (out_ != nullptr || saved_) return SysError::Ok();
    if (SysError error = OutputFile::Open(path_, OutputOptions(), out_)) return error;
    if (out_->kind() != OutputFile::Kind::kReplace) {
      // A device, FIFO or standard stream takes the workbook as it is
      // complete; the library builds it in a file of its own first, one
      // that has no name.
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
    if (workbook_ != nullptr || saved_) return SheetStatus::kFailed;  // one file, one workbook
    if (SysError error = Open()) {
      error_ = error;
      return SheetStatus::kFailed;
    }
    RaiseFileLimit();
    // The library gives every sheet a row of 16,384 cell pointers (128 KiB)
    // until the workbook is complete. Taken from the heap once the C
    // library's threshold has risen, each would be cleared page by page and
    // stay resident; mapped, only the pages of the columns used ever are.
    static const bool mapped = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
    (void)mapped;
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    // The library writes the file by name when the workbook is complete:
    // the name of the open temporary, which reaches exactly that file.
    const std::string through =
        staging_.Valid() ? "/proc/self/fd/" + std::to_string(staging_.Get()) : out_->FdPath();
    workbook_ = workbook_new_opt(through.c_str(), &options);
    if (workbook_ == nullptr) {
      error_ = SysError::Of(ENOMEM, path_);
      return SheetStatus::kFailed;
    }
    AddName();
    return SheetStatus::kOk;
  }

  SheetStatus AddSheet() {
    if (workbook_ == nullptr) return SheetStatus::kFailed;
    if (Emit() != SheetStatus::kOk) return SheetStatus::kFailed;
    AddName();
    return SheetStatus::kOk;
  }

  // Renames the sheet being filled; kFailed (old name kept) when the name
  // is not allowed or another sheet has it.
  SheetStatus Rename(std::size_t index, const std::string& wanted) {
    if (!Writable(index) || !IsValidUtf8(wanted)) return SheetStatus::kFailed;
    const std::string name = FirstCharacters(wanted, kMaxNameCharacters);
    if (!NameAllowed(name)) return SheetStatus::kFailed;
    const std::string key = Folded(name);
    auto found = taken_.find(key);
    if (found != taken_.end() && found->second != index) return SheetStatus::kFailed;
    return Keep(index, name, key);
  }

  const std::string* Format(const std::string& code) {
    return &formats_.emplace(code, nullptr).first->first;
  }

  SysError Save() {
    if (workbook_ == nullptr) return SysError::Of(saved_ ? EINVAL : ENOENT, path_);
    if (!error_) Emit();
    errno = 0;
    const lxw_error closed = workbook_close(workbook_);
    workbook_ = nullptr;
    RestoreFileLimit();
    if (!error_ && closed != LXW_NO_ERROR) {
      const bool file_error =
          closed == LXW_ERROR_CREATING_XLSX_FILE || closed == LXW_ERROR_CREATING_TMPFILE;
      error_ = SysError::Of(file_error && errno != 0 ? errno : EINVAL, path_);
    }
    if (!error_ && staging_.Valid()) {
      if (lseek(staging_.Get(), 0, SEEK_SET) != 0) {
        error_ = SysError::Of(errno, path_);
      } else {
        error_ = out_->WriteFrom(staging_.Get());
      }
    }
    if (!error_) error_ = out_->Commit();
    staging_.Reset();
    if (error_) {
      out_.reset();
      return error_;
    }
    out_.reset();
    saved_ = true;
    return SysError::Ok();
  }

 private:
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

  lxw_format* LibraryFormat(const std::string* code) {
    if (code == nullptr) return nullptr;
    lxw_format*& made = formats_[*code];
    if (made == nullptr) {
      made = workbook_add_format(workbook_);
      if (made != nullptr) format_set_num_format(made, FileFormatCode(*code).c_str());
    }
    return made;
  }

  // The sheet being filled goes into the workbook under its final name.
  SheetStatus Emit() {
    if (names_.empty() || emitted_ == names_.size()) return SheetStatus::kOk;
    SheetData data = std::move(pending_);
    pending_ = SheetData();
    emitted_ = names_.size();
    errno = 0;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, names_.back().c_str());
    if (sheet == nullptr) {
      // In constant-memory mode every sheet holds a temporary file open.
      if (!error_)
        error_ = SysError::Of(errno == EMFILE || errno == ENFILE ? errno : EINVAL, path_);
      return SheetStatus::kFailed;
    }
    std::vector<lxw_format*> column_formats;
    for (const auto& [column, setting] : data.columns) {
      lxw_row_col_options options = {};
      double width = LXW_DEF_COL_WIDTH;
      if (setting.has_width) {
        if (setting.width == 0) {
          options.hidden = LXW_TRUE;
        } else {
          width = LibraryWidth(setting.width);
        }
      }
      worksheet_set_column_opt(sheet, static_cast<lxw_col_t>(column - 1),
                               static_cast<lxw_col_t>(column - 1), width,
                               LibraryFormat(setting.format), &options);
    }
    // The last write to a cell wins; rows go out in order.
    std::stable_sort(data.cells.begin(), data.cells.end(), [](const Cell& a, const Cell& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    for (std::size_t i = 0; i < data.cells.size(); ++i) {
      const Cell& cell = data.cells[i];
      if (i + 1 < data.cells.size() && data.cells[i + 1].row == cell.row &&
          data.cells[i + 1].column == cell.column) {
        continue;
      }
      auto setting = data.columns.find(cell.column);
      lxw_format* format =
          setting == data.columns.end() ? nullptr : LibraryFormat(setting->second.format);
      if (const std::string* text = std::get_if<std::string>(&cell.value);
          text != nullptr && NeedsTextFormat(*text)) {
        static const std::string kText = "@";
        format = LibraryFormat(&kText);
      }
      const auto row = static_cast<lxw_row_t>(cell.row - 1);
      const auto column = static_cast<lxw_col_t>(cell.column - 1);
      lxw_error written;
      if (const double* number = std::get_if<double>(&cell.value)) {
        written = worksheet_write_number(sheet, row, column, *number, format);
      } else {
        // An empty text leaves the cell empty, as in the office.
        const std::string& text = std::get<std::string>(cell.value);
        if (text.empty()) continue;
        written = worksheet_write_string(sheet, row, column, text.c_str(), format);
      }
      if (written != LXW_NO_ERROR && !error_) error_ = SysError::Of(EINVAL, path_);
    }
    return SheetStatus::kOk;
  }

  // Each sheet of a constant-memory workbook keeps a temporary file open
  // until the workbook is complete: a tree of thousands of folders needs
  // more descriptors than the usual soft limit.
  void RaiseFileLimit() {
    if (raised_) return;
    if (getrlimit(RLIMIT_NOFILE, &old_limit_) != 0) return;
    rlimit raised = old_limit_;
    raised.rlim_cur = old_limit_.rlim_max;
    raised_ = setrlimit(RLIMIT_NOFILE, &raised) == 0;
  }
  void RestoreFileLimit() {
    if (raised_) setrlimit(RLIMIT_NOFILE, &old_limit_);
    raised_ = false;
  }

  std::string path_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t> taken_;  // folded name -> sheet
  std::size_t emitted_ = 0;                             // sheets in the workbook
  SheetData pending_;
  std::map<std::string, lxw_format*> formats_;
  lxw_workbook* workbook_ = nullptr;
  std::unique_ptr<OutputFile> out_;  // the target, until the workbook is saved
  UniqueFd staging_;                 // where the library writes, when not out_
  SysError error_;                   // the first failure
  bool saved_ = false;
  bool raised_ = false;
  rlimit old_limit_ = {};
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
    Cell cell{row, column, 0.0};
    if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
      cell.value = static_cast<double>(*number);
    } else {
      const std::string& text = std::get<std::string>(value);
      double number_value = 0;
      if (TextAsNumber(text, number_value)) {
        cell.value = number_value;
      } else if (IsValidUtf8(text)) {
        cell.value = text;
      } else {
        return SheetStatus::kFailed;
      }
    }
    book_->data().cells.push_back(std::move(cell));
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
    const std::vector<Cell>& cells = book_->data().cells;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
      if (it->row != row || it->column != column) continue;
      if (const double* number = std::get_if<double>(&it->value)) {
        content.kind = CellContent::Kind::kNumber;
        content.number = *number;
        char text[32];
        std::snprintf(text, sizeof text, "%.15g", *number);
        content.text = text;
      } else if (!std::get<std::string>(it->value).empty()) {
        content.kind = CellContent::Kind::kText;
        content.text = std::get<std::string>(it->value);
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
