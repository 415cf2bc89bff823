#pragma once
// Looks into a test office over UNO for what the spreadsheet interface does
// not read back (sheet order, column widths), and sets up the documents a
// user would have open.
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

 private:
  void Open(const std::string& url);

  std::shared_ptr<calc::OfficeLink> link_;
};

}  // namespace velmora::testing
