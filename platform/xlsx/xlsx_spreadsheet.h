#pragma once
// The spreadsheet interface on a workbook file of the program's own: an
// .xlsx file whose parts are written here and packed with zlib, no office
// involved. It makes the same workbook as an office that starts with no
// document (the first export gets a new workbook with the sheet "Sheet1",
// each later one a sheet added after the last), with the same cells, types,
// number formats and names, and the widths it was given (in characters of
// the file's own default font, Calibri 11):
//   - a text is typed as the office types it (platform/spreadsheet.h): a
//     date-time becomes its date serial, plain digits a number, all else
//     text; a text is never a formula; a text that reads as the format's
//     escape _xHHHH_ goes out escaped itself (platform/xlsx/xlsx_text.h);
//   - a cell in a column with a number format carries that format, as every
//     cell of such a column does in the office;
//   - a sheet name is cut to 31 UTF-16 units (the file format's limit,
//     platform/spreadsheet_cells.h); a name the office refuses (empty, one
//     of [ ] * ? : / \, an apostrophe at either end, one another sheet has
//     in any letter case) or that XML cannot hold (a control character,
//     U+FFFE, U+FFFF) leaves the name the sheet got when it was added:
//     "Sheet" and the first number from the count of sheets plus one that
//     no sheet has.
//
// Memory: only the cells of the sheet being filled are held, and at most
// two finished sheets. A sheet is finished when the next one is added or
// the workbook is saved, since its name is final only then; a thread of the
// writer's own then turns it into its part of the archive, compressed, and
// writes that to the output at once, while the caller fills the next sheet.
// What names every sheet (the workbook's part, the content types) follows
// at Save. Nothing reaches the target path before Save, and an
// interrupting signal leaves no temporary behind.
#include <memory>
#include <string>

#include "platform/spreadsheet.h"
#include "platform/sys_error.h"

namespace velmora {

namespace xlsx {
class Book;
}

class XlsxSpreadsheet final : public Spreadsheet {
 public:
  // The workbook file to make at path (nothing is touched before Save).
  explicit XlsxSpreadsheet(std::string path);
  // A workbook not saved is dropped with its temporary file.
  ~XlsxSpreadsheet() override;
  XlsxSpreadsheet(const XlsxSpreadsheet&) = delete;
  XlsxSpreadsheet& operator=(const XlsxSpreadsheet&) = delete;

  // Both hand out the one in-process instance; neither fails.
  SheetStatus Attach(std::unique_ptr<SpreadsheetApplication>& app) override;
  SheetStatus Create(std::unique_ptr<SpreadsheetApplication>& app) override;

  // Opens the output now (platform/output_file.h: the temporary beside the
  // target, or a device, FIFO or standard stream as it stands), so that a
  // target that cannot be written is known before any work; the first
  // workbook added does it otherwise.
  SysError Open();

  // True once a workbook was added (a sheet may then be saved).
  bool HasWorkbook() const;

  // Completes the workbook into the output and commits it (a temporary is
  // synced and renamed over path). On failure path is left as it was and
  // the error names the file and its errno (EINVAL for a workbook the
  // library could not complete, ENOENT when no workbook was added).
  SysError Save();

 private:
  std::shared_ptr<xlsx::Book> book_;
};

}  // namespace velmora
