#pragma once
// The handles of the Calc implementation: an office, a workbook, a sheet.
// Each keeps its link to the office alive while it exists.
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/calc/office_link.h"
#include "platform/calc/sheet_run.h"
#include "platform/spreadsheet.h"

namespace velmora::calc {

class CalcApplication final : public SpreadsheetApplication {
 public:
  explicit CalcApplication(std::shared_ptr<OfficeLink> link) : link_(std::move(link)) {}

  SheetStatus PutVisible(bool visible) override;
  SheetStatus GetActiveWorkbook(std::unique_ptr<Workbook>& workbook) override;
  SheetStatus WorkbooksAdd(std::unique_ptr<Workbook>& workbook) override;

 private:
  std::shared_ptr<OfficeLink> link_;
};

class CalcWorkbook final : public Workbook {
 public:
  CalcWorkbook(std::shared_ptr<OfficeLink> link,
               css::uno::Reference<css::sheet::XSpreadsheetDocument> document);
  ~CalcWorkbook() override;

  SheetStatus SheetsAdd(std::unique_ptr<Worksheet>& sheet) override;
  SheetStatus GetActiveSheet(std::unique_ptr<Worksheet>& sheet) override;

 private:
  std::shared_ptr<OfficeLink> link_;
  css::uno::Reference<css::sheet::XSpreadsheetDocument> document_;
};

// Appends a sheet to the document, named wanted when the office takes that
// name (took_wanted), else as the office names a new sheet. prepared, when
// not empty, names a sheet of the run (platform/calc/sheet_run.h) that the
// new sheet is copied from; the names of the prepared sheets made (made)
// are not among the names a new sheet's number is counted from. Throws
// what the office throws.
// count: the number of the document's sheets when the sheet was asked for
// (the prepared sheet not counted), from which that name is made; -1: the
// number now.
css::uno::Reference<css::sheet::XSpreadsheet> AddSheet(
    OfficeLink& link, const css::uno::Reference<css::sheet::XSpreadsheetDocument>& document,
    sal_Int32 count, const rtl::OUString* wanted, const rtl::OUString& prepared,
    const std::set<rtl::OUString>& made, bool& took_wanted);

// A sheet of a document; a null sheet is added at the first send.
class CalcWorksheet final : public Worksheet {
 public:
  CalcWorksheet(std::shared_ptr<OfficeLink> link,
                css::uno::Reference<css::sheet::XSpreadsheetDocument> document,
                css::uno::Reference<css::sheet::XSpreadsheet> sheet, sal_Int32 count_at_add = -1);
  ~CalcWorksheet() override;

  SheetStatus PutColumnWidth(std::string_view columns, int width) override;
  SheetStatus PutNumberFormatLocal(std::string_view columns, std::string_view format) override;
  SheetStatus PutCell(int row, int column, const CellValue& value) override;
  SheetStatus PutRangeValue(std::string_view address, const CellValue& value) override;
  SheetStatus PutName(std::string_view name) override;
  SheetStatus Flush() override;
  SheetStatus GetName(std::string& name) override;
  SheetStatus GetCell(int row, int column, CellContent& content) override;

 private:
  struct Write {
    int row;
    int column;
    css::uno::Any value;  // a double or a string, typed at the put
  };
  // Sends what is gathered, then reports failed (a step refused here).
  SheetStatus FlushThenFail();
  SheetStatus ReadEdges();
  // The opening of a column step: the range text parsed into first..last
  // (1-based), gathered writes sent, the sheet's edges known, the range
  // inside them.
  SheetStatus BeginColumnStep(std::string_view columns, int& first, int& last);
  // Sends the gathered column settings and cell writes inside the link's
  // run of sheets (platform/calc/sheet_run.h): the document's controllers
  // and an action lock held meanwhile.
  SheetStatus SendGathered();
  void SendBlocks(std::vector<Write> writes);

  std::shared_ptr<OfficeLink> link_;
  css::uno::Reference<css::sheet::XSpreadsheetDocument> document_;
  css::uno::Reference<css::sheet::XSpreadsheet> sheet_;
  int rows_ = 0;  // the sheet's size, read on first need
  int columns_ = 0;
  std::vector<Write> pending_;
  ColumnSettings columns_pending_;
  sal_Int32 count_at_add_;      // a sheet not yet added: see AddSheet
  rtl::OUString name_pending_;  // a name to give the sheet at the next send
  bool has_name_pending_ = false;
  bool sent_before_ = false;  // cell writes of this sheet went out already
};

}  // namespace velmora::calc
