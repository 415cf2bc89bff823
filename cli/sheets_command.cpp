#include "cli/sheets_command.h"

#include <cstdlib>

#include "core/error_message.h"
#include "output/sheets.h"
#include "platform/calc/calc_module.h"
#include "platform/sys_error.h"
#include "platform/xlsx/xlsx_spreadsheet.h"

namespace velmora {

namespace {

// Makes the sheets and tells how many were made.
std::size_t MakeSheets(SheetCommand which, Session& session, Spreadsheet& spreadsheet,
                       std::ostream& err) {
  SubfolderList list1;
  SheetExport ended;
  std::size_t made;
  if (which == SheetCommand::kFolder) {
    ended = ExportFolderSheet(session, spreadsheet, list1);
    made = ended == SheetExport::kMade ? 1 : 0;
  } else if (which == SheetCommand::kTree) {
    SheetWalk walk = ExportTreeSheets(session, spreadsheet, list1);
    ended = walk.ended;
    made = walk.sheets_made;
  } else {
    AllFileList list;
    ListTree(session, list);
    ended = ExportListSheet(session, spreadsheet, list);
    made = ended == SheetExport::kMade ? 1 : 0;
  }
  if (const char* message = SheetExportMessage(ended); *message != '\0') err << message << "\n";
  return made;
}

bool IntoRunningOffice(SheetCommand which, Session& session, std::ostream& err) {
  std::string reason;
  CalcModule* calc = LoadCalcModule(reason);
  if (calc == nullptr) {
    err << reason << "\n";
    return true;
  }
  std::unique_ptr<Spreadsheet> live = calc->NewSpreadsheet(DefaultCalcOptions());
  const std::uint64_t trips_before = calc->RoundTrips();
  const std::size_t made = MakeSheets(which, session, *live, err);
  // Done with the office: what the layer still holds for speed is given
  // back now, and counted.
  live.reset();
  // For the benchmark: how many round trips to the office the sheets took.
  if (const char* report = std::getenv("VELMORA_ROUND_TRIPS"); report != nullptr && *report) {
    err << "round trips: " << calc->RoundTrips() - trips_before << " sheets: " << made << "\n";
  }
  if (made == 0) {
    err << "シートを作れませんでした。\n";
    return true;
  }
  return false;
}

bool IntoWorkbookFile(SheetCommand which, const CliOptions& options, Session& session,
                      std::ostream& err) {
  XlsxSpreadsheet book(options.xlsx);
  // A folder that cannot take the file is known before the walk.
  if (SysError error = book.Open()) {
    err << "ブックを書けません: " << SysErrorText(error) << "\n";
    return true;
  }
  if (MakeSheets(which, session, book, err) == 0 || !book.HasWorkbook()) {
    err << "シートが作られなかったため、" << options.xlsx << " は書きませんでした。\n";
    return true;
  }
  if (SysError error = book.Save()) {
    err << "ブックを保存できませんでした: " << SysErrorText(error) << "\n";
    return true;
  }
  return false;
}

}  // namespace

bool RunSheetsCommand(SheetCommand which, const CliOptions& options, Session& session,
                      std::ostream& err) {
  if (options.xlsx.empty()) return IntoRunningOffice(which, session, err);
  return IntoWorkbookFile(which, options, session, err);
}

}  // namespace velmora
