/*
 * Offers a workbook file through the application, workbook and worksheet interfaces, all working
 * on one shared Book. An application hands out workbooks and a workbook hands out worksheets; each
 * is a thin handle with a shared pointer to the Book, and a worksheet also has its sheet's index.
 * Calls that change or read cells first ask the Book whether that index is writable, then work on
 * its current data. Opening and saving go straight to the Book.
 */
#include "platform/spreadsheet/xlsx/xlsx_spreadsheet.h"

#include <cstdio>
#include <variant>

#include "platform/spreadsheet/spreadsheet_cells.h"
#include "platform/spreadsheet/xlsx/book.h"
#include "platform/utf8.h"

namespace velmora::xlsx {
namespace {

constexpr int kMaxRows = 1048576;  // the format's limits
constexpr int kMaxColumns = 16384;

// The Book's data() takes no index, so the Writable(index_) test is what ties a call to this
// object's sheet. Any new method that touches data() needs the same test first.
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
    // Indexing creates the column's setting when there is none and otherwise keeps its format.
    // has_width tells a width set to 0 from a width never set. All arguments are checked before
    // the loop, so a refused call changes no column.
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
    // The format is looked up once, after the checks, and every column in the range gets the same
    // pointer. The settings do not own the string, so it must stay in place for as long as they
    // are used.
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
      // A double holds every integer up to 2^53 exactly; beyond that the nearest one is stored, so
      // 9007199254740993 becomes 9007199254740992.
      data.AddNumber(row, column, static_cast<double>(*number));
      return SheetStatus::kOk;
    }
    const std::string& text = std::get<std::string>(value);
    double number_value = 0;
    // The number test comes first, so a text that TextAsNumber accepts is stored as a number cell.
    // Only what remains has to be valid UTF-8 within the length limit.
    if (TextAsNumber(text, number_value)) {
      data.AddNumber(row, column, number_value);
    } else if (IsValidUtf8(text) && text.size() <= SheetData::kMaxText) {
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
    // PutCell applies the writable test and the row and column limits, so they are not repeated
    // here.
    return PutCell(row, column, value);
  }

  SheetStatus PutName(std::string_view name) override {
    return book_->Rename(index_, std::string(name));
  }

  // Cells reach the Book's data as they are put, so this object holds nothing back.
  SheetStatus Flush() override { return SheetStatus::kOk; }

  SheetStatus GetName(std::string& name) override {
    name = book_->name(index_);
    return SheetStatus::kOk;
  }

  // Success with the default content means that the cell is empty; kFailed is kept for a sheet
  // that is not writable. GetName has no such test and works for either.
  SheetStatus GetCell(int row, int column, CellContent& content) override {
    if (!book_->Writable(index_)) return SheetStatus::kFailed;
    content = CellContent();
    CellView cell;
    if (!book_->data().Find(row, column, cell)) return SheetStatus::kOk;
    if (!cell.is_text) {
      content.kind = CellContent::Kind::kNumber;
      content.number = cell.number;
      char text[32];
      // The text has at most 15 significant digits while content.number keeps the full value: a
      // stored 0.30000000000000004 reads "0.3". The longest result is 22 characters, such as
      // "-1.23456789012345e-308".
      std::snprintf(text, sizeof text, "%.15g", content.number);
      content.text = text;
    } else if (!cell.text.empty()) {
      content.kind = CellContent::Kind::kText;
      content.text = std::string(cell.text);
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
    // The caller's pointer is emptied first, so a failure cannot leave it at an earlier sheet.
    sheet.reset();
    if (book_->AddSheet() != SheetStatus::kOk) return SheetStatus::kFailed;
    // current() is read after AddSheet, so that the handle gets the index the Book has moved to.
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

  // Having no workbook is not an error: the status is still kOk and the pointer is null, so
  // callers must test the pointer.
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

// Handles given out earlier share the Book and keep it alive after this object is gone.
XlsxSpreadsheet::~XlsxSpreadsheet() = default;

SheetStatus XlsxSpreadsheet::Attach(std::unique_ptr<SpreadsheetApplication>& app) {
  app = std::make_unique<xlsx::XlsxApplication>(book_);
  return SheetStatus::kOk;
}

// There is no separate program to start, so creating and attaching are the same: each call gives a
// new application handle on the same Book.
SheetStatus XlsxSpreadsheet::Create(std::unique_ptr<SpreadsheetApplication>& app) {
  return Attach(app);
}

bool XlsxSpreadsheet::HasWorkbook() const { return book_->HasWorkbook(); }

SysError XlsxSpreadsheet::Open() { return book_->Open(); }

SysError XlsxSpreadsheet::Save() { return book_->Save(); }

}  // namespace velmora
