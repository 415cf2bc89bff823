#pragma once
// The sheet commands on the user's LibreOffice Calc: the folder sheet, the
// sheet walk's per-folder action and the list sheet, with one message when
// no office can be had or it goes away.
#include <memory>

#include "output/excel_sheets.h"
#include "platform/message_box.h"
#include "ui/sheet_commands.h"

namespace velmora {

class CalcSpreadsheet;

class CalcSheetCommands final : public SheetCommands {
 public:
  explicit CalcSheetCommands(MessageBox& messages);
  ~CalcSheetCommands() override;

  void ExportFolderSheet(Session& session) override;
  FolderAction WalkToExcelAction(Session& session) override;
  void ExportListSheet(Session& session, const AllFileList& list) override;

 private:
  // The office link, made at the first command (it reads VELMORA_PIPE then).
  Spreadsheet& Calc();
  void Report(SheetExport result);

  MessageBox& messages_;
  std::unique_ptr<CalcSpreadsheet> calc_;
  SubfolderList list1_;
  SheetWalk walk_;
};

}  // namespace velmora
