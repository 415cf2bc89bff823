#include "ui/calc_sheet_commands.h"

#include "platform/calc/calc_spreadsheet.h"

namespace velmora {

CalcSheetCommands::CalcSheetCommands(MessageBox& messages) : messages_(messages) {}

CalcSheetCommands::~CalcSheetCommands() = default;

Spreadsheet& CalcSheetCommands::Calc() {
  if (!calc_) calc_ = std::make_unique<CalcSpreadsheet>(DefaultCalcOptions());
  return *calc_;
}

void CalcSheetCommands::Report(SheetExport result) {
  if (const char* message = SheetExportMessage(result); *message != '\0') messages_.Show(message);
}

void CalcSheetCommands::ExportFolderSheet(Session& session) {
  Report(velmora::ExportFolderSheet(session, Calc(), list1_));
}

FolderAction CalcSheetCommands::WalkToExcelAction(Session& session) {
  walk_ = SheetWalk();
  FolderAction action = ExcelFolderAction(session, Calc(), list1_, walk_);
  // The action ends the walk when the office cannot be had or goes away;
  // the user hears of it once, at that folder.
  return [this, action](const std::string& folder) {
    action(folder);
    if (walk_.ended != SheetExport::kMade) {
      SheetExport ended = walk_.ended;
      walk_.ended = SheetExport::kMade;
      Report(ended);
    }
  };
}

void CalcSheetCommands::ExportListSheet(Session& session, const AllFileList& list) {
  Report(velmora::ExportListSheet(session, Calc(), list));
}

}  // namespace velmora
