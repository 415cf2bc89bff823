/*
 * Decorators that mirror the spreadsheet interfaces level by level. A call to Attach or Create
 * yields a wrapped application, whose workbooks come back wrapped, whose sheets come back wrapped
 * in turn, so a cell write made through any of them passes the counter before it reaches the real
 * sheet. The wrappers own the object they forward to but hold the WatchingSpreadsheet by
 * reference, so it has to outlive them. Statuses are handed back unchanged.
 */
#include "watching_spreadsheet.h"

namespace velmora::testing {
namespace {

class WatchingSheet : public Worksheet {
 public:
  WatchingSheet(std::unique_ptr<Worksheet> inner, WatchingSpreadsheet& watch)
      : inner_(std::move(inner)), watch_(watch) {}
  SheetStatus PutColumnWidth(std::string_view columns, int width) override {
    return inner_->PutColumnWidth(columns, width);
  }
  SheetStatus PutNumberFormatLocal(std::string_view columns, std::string_view format) override {
    return inner_->PutNumberFormatLocal(columns, format);
  }
  SheetStatus PutCell(int row, int column, const CellValue& value) override {
    Count();
    return inner_->PutCell(row, column, value);
  }
  // Counts as one write however many cells the address covers.
  SheetStatus PutRangeValue(std::string_view address, const CellValue& value) override {
    Count();
    return inner_->PutRangeValue(address, value);
  }
  SheetStatus PutName(std::string_view name) override { return inner_->PutName(name); }
  SheetStatus Flush() override { return inner_->Flush(); }
  SheetStatus GetName(std::string& name) override { return inner_->GetName(name); }
  SheetStatus GetCell(int row, int column, CellContent& content) override {
    return inner_->GetCell(row, column, content);
  }

 private:
  // Called ahead of the forwarded write, so the hook acts while that write is still to come: with
  // before_cell_write at 30, 29 writes have been passed on when it runs. The test is for equality
  // on a rising count, so later writes don't run it again, and the default 0 never matches because
  // the first write already counts as 1. The count is shared by all sheets of one watcher.
  void Count() {
    if (++watch_.cell_writes == watch_.before_cell_write && watch_.hook) watch_.hook();
  }
  std::unique_ptr<Worksheet> inner_;
  WatchingSpreadsheet& watch_;
};

// The inner call stands as the status argument and sheet is bound by reference, so the body sees
// the pointer that call has filled in. A null pointer stays null, which lets callers still test
// for it after a failure.
SheetStatus Wrap(SheetStatus status, std::unique_ptr<Worksheet>& sheet,
                 WatchingSpreadsheet& watch) {
  if (sheet) sheet = std::make_unique<WatchingSheet>(std::move(sheet), watch);
  return status;
}

class WatchingWorkbook : public Workbook {
 public:
  WatchingWorkbook(std::unique_ptr<Workbook> inner, WatchingSpreadsheet& watch)
      : inner_(std::move(inner)), watch_(watch) {}
  SheetStatus SheetsAdd(std::unique_ptr<Worksheet>& sheet) override {
    return Wrap(inner_->SheetsAdd(sheet), sheet, watch_);
  }
  SheetStatus GetActiveSheet(std::unique_ptr<Worksheet>& sheet) override {
    return Wrap(inner_->GetActiveSheet(sheet), sheet, watch_);
  }

 private:
  std::unique_ptr<Workbook> inner_;
  WatchingSpreadsheet& watch_;
};

SheetStatus Wrap(SheetStatus status, std::unique_ptr<Workbook>& workbook,
                 WatchingSpreadsheet& watch) {
  if (workbook) workbook = std::make_unique<WatchingWorkbook>(std::move(workbook), watch);
  return status;
}

class WatchingApplication : public SpreadsheetApplication {
 public:
  WatchingApplication(std::unique_ptr<SpreadsheetApplication> inner, WatchingSpreadsheet& watch)
      : inner_(std::move(inner)), watch_(watch) {}
  SheetStatus PutVisible(bool visible) override { return inner_->PutVisible(visible); }
  SheetStatus GetActiveWorkbook(std::unique_ptr<Workbook>& workbook) override {
    return Wrap(inner_->GetActiveWorkbook(workbook), workbook, watch_);
  }
  SheetStatus WorkbooksAdd(std::unique_ptr<Workbook>& workbook) override {
    return Wrap(inner_->WorkbooksAdd(workbook), workbook, watch_);
  }

 private:
  std::unique_ptr<SpreadsheetApplication> inner_;
  WatchingSpreadsheet& watch_;
};

SheetStatus Wrap(SheetStatus status, std::unique_ptr<SpreadsheetApplication>& app,
                 WatchingSpreadsheet& watch) {
  if (app) app = std::make_unique<WatchingApplication>(std::move(app), watch);
  return status;
}

}  // namespace

SheetStatus WatchingSpreadsheet::Attach(std::unique_ptr<SpreadsheetApplication>& app) {
  // Counted before the attempt, so failed tries are included.
  ++attaches;
  return Wrap(inner_.Attach(app), app, *this);
}

SheetStatus WatchingSpreadsheet::Create(std::unique_ptr<SpreadsheetApplication>& app) {
  ++creates;
  return Wrap(inner_.Create(app), app, *this);
}

}  // namespace velmora::testing
