#pragma once
// Looks into a test office over UNO for what the spreadsheet interface does
// not read back (sheet order, column widths), and sets up the documents a
// user would have open. It shares the layer's link to the office and looks
// as a user does once the layer is done: a run of sheets still open ends
// first (platform/calc/sheet_run.h), unless State is told otherwise.
#include <memory>
#include <string>
#include <vector>

namespace velmora::calc {
class OfficeLink;
}

namespace velmora::testing {

class OfficeProbe {
 public:
  explicit OfficeProbe(const std::string& pipe_name);
  ~OfficeProbe();

  bool connected() const { return link_ != nullptr; }

  void CloseAllDocuments();
  int SpreadsheetCount();
  // Opens a new workbook the way a user would.
  void OpenWorkbook();
  // Opens a file as a user would; it becomes the current document.
  void OpenFile(const std::string& path);
  // Leaves the office without a current document, as a headless office is
  // after its current document closed.
  void LeaveNoCurrentDocument();

  // Of the office's one spreadsheet document (empty when there is not
  // exactly one): its sheet names in order, and a column's width in
  // 1/100 mm (-1 when hidden or unreadable).
  std::vector<std::string> SheetNames();
  int ColumnWidth(const std::string& sheet, int column);
  // The text a cell shows (row and column from 1; empty when unreadable).
  std::string CellText(const std::string& sheet, int row, int column);

  // Of the one spreadsheet document: its sheets, its active sheet, its
  // locks, the title of the step an undo would take back (empty: none),
  // whether its view shows the sheet tabs (its setting "HasSheetTabs").
  struct WorkbookState {
    std::vector<std::string> names;
    std::string active;
    bool controllers_locked = true;
    bool action_locked = true;
    std::string undo_title;
    bool sheet_tabs = false;
  };
  // end_run false: as it is, an open run of sheets left alone.
  WorkbookState State(bool end_run = true);
  // Shows or hides the sheet tabs of the one spreadsheet document's view,
  // as a user does in the view's options.
  void ShowSheetTabs(bool shown);
  // Takes back the last step of the document's undo history, or redoes
  // the one taken back last.
  bool UndoOrRedo(bool undo);

 private:
  void Open(const std::string& url);

  std::shared_ptr<calc::OfficeLink> link_;
};

}  // namespace velmora::testing
