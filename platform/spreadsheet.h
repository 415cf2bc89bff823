#pragma once
// The spreadsheet application as the sheet writers drive it: find or start
// an instance, take a workbook and a worksheet, set column widths and
// formats, put cell values and a sheet name. Nothing is ever saved, closed
// or quit through this interface.
//
// Every call returns a SheetStatus and none throws. kFailed means this one
// step did not happen and the next step may still work; kOfficeGone means
// the application went away or stopped answering within its deadline, so
// every later step fails the same way and a caller should stop at once.
// kRefused (from Attach and Create only) means the way to the application
// belongs to another user: nothing was said to it, and nothing should be.
//
// Handles are plain owners: dropping one lets go of what it refers to. A
// worksheet may gather its cell writes and column settings and send them
// later in blocks; it sends them before any read, before the name, in Flush
// and when it is dropped (the last write to a cell wins). A cell write that is refused
// outright (a row or column past the sheet's edge, text that is not UTF-8)
// sends everything gathered before it and then fails, so a sheet always
// holds exactly the writes that came before a failing step.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

enum class SheetStatus : std::uint8_t {
  kOk,
  kFailed,
  kOfficeGone,
  kRefused,
};

// A value for a cell: text (UTF-8) or a whole number.
//
// Text is typed the way the spreadsheet types what a user enters, with two
// exceptions that keep file names intact:
//   - "yyyy/MM/dd H:mm:ss" or "yyyy/MM/dd" (the facts' regional form, hour
//     of one or two digits) becomes that date-time or date;
//   - decimal digits that a number gives back unchanged ("0", or no leading
//     zero, at most 15 digits) become that number;
//   - every other text stays text as it stands: "00123" keeps its zeros and
//     "=1+2.htm", "+1", "-1" or "@cmd.htm" is never taken as a formula.
using CellValue = std::variant<std::string, std::int64_t>;

// What a cell holds, as read back.
struct CellContent {
  enum class Kind : std::uint8_t { kEmpty, kText, kNumber, kFormula };
  Kind kind = Kind::kEmpty;
  std::string text;   // the cell as the sheet shows it (formatted numbers)
  double number = 0;  // the value of a number or a date-time (serial days)
};

class Worksheet {
 public:
  virtual ~Worksheet() = default;

  // Columns(columns).ColumnWidth = width. columns is a column range text as
  // the writer has it ("A:A", "c:c", "B"; letters in either case); width is
  // in character units, 0 to 255 (0 hides the columns).
  virtual SheetStatus PutColumnWidth(std::string_view columns, int width) = 0;

  // Columns(columns).NumberFormatLocal = format, e.g. "m/d h:mm AM/PM".
  // Fails for a format text the spreadsheet cannot read.
  virtual SheetStatus PutNumberFormatLocal(std::string_view columns, std::string_view format) = 0;

  // Cells(row, column) = value; row and column count from 1.
  virtual SheetStatus PutCell(int row, int column, const CellValue& value) = 0;

  // Range(address).Value = value for one cell address such as "A1" or
  // "c12" ("$" signs allowed).
  virtual SheetStatus PutRangeValue(std::string_view address, const CellValue& value) = 0;

  // Name = name, cut first to what the file format holds (SheetNameCut,
  // platform/spreadsheet_cells.h). Fails when the sheet does not carry
  // exactly that name afterwards: the spreadsheet refuses some names without a word (a name
  // another sheet has, characters it does not allow), and then the sheet
  // keeps its old name.
  virtual SheetStatus PutName(std::string_view name) = 0;

  // Sends every gathered cell write now. A writer calls it when it lets go
  // of the sheet, to learn whether the last writes arrived; dropping the
  // handle does the same but cannot report.
  virtual SheetStatus Flush() = 0;

  // Reads back the sheet's name and one cell (row and column from 1).
  virtual SheetStatus GetName(std::string& name) = 0;
  virtual SheetStatus GetCell(int row, int column, CellContent& content) = 0;
};

class Workbook {
 public:
  virtual ~Workbook() = default;

  // Sheets.Add: a new empty sheet after the last one, named the way the
  // spreadsheet names a new sheet, and made the active sheet.
  virtual SheetStatus SheetsAdd(std::unique_ptr<Worksheet>& sheet) = 0;

  // ActiveSheet: the workbook's active sheet.
  virtual SheetStatus GetActiveSheet(std::unique_ptr<Worksheet>& sheet) = 0;
};

class SpreadsheetApplication {
 public:
  virtual ~SpreadsheetApplication() = default;

  // Application.Visible = visible.
  virtual SheetStatus PutVisible(bool visible) = 0;

  // ActiveWorkbook: the instance's active workbook. Succeeds with an empty
  // workbook when the instance has none.
  virtual SheetStatus GetActiveWorkbook(std::unique_ptr<Workbook>& workbook) = 0;

  // Workbooks.Add: a new workbook with one sheet, its active one.
  virtual SheetStatus WorkbooksAdd(std::unique_ptr<Workbook>& workbook) = 0;
};

// The way to an instance of the spreadsheet application.
class Spreadsheet {
 public:
  virtual ~Spreadsheet() = default;

  // Connects to an instance that is already running; kFailed when none runs.
  virtual SheetStatus Attach(std::unique_ptr<SpreadsheetApplication>& app) = 0;

  // Starts a new instance; kFailed when none can start.
  virtual SheetStatus Create(std::unique_ptr<SpreadsheetApplication>& app) = 0;
};

}  // namespace velmora
