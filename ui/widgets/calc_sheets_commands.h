#pragma once
// The sheet commands on the user's LibreOffice Calc, through the live-Calc
// module (loaded at the first sheet command). When no office can be reached
// or started, or the module or LibreOffice is missing, a command ends with a
// question instead of the plain message: save the sheets as an .xlsx
// workbook instead? On yes the save box takes the name (asking before it
// replaces a file), the same export or walk writes the workbook file with
// the program's own writer, and the desktop's program for .xlsx opens it,
// as a link the browser cannot show is handed to the desktop. An office
// that goes away during a command gets the plain message, once.
#include <memory>
#include <optional>
#include <string>

#include "output/sheets.h"
#include "platform/common_dialog.h"
#include "platform/desktop_opener.h"
#include "platform/message_box.h"
#include "platform/spreadsheet/calc/calc_module.h"
#include "ui/commands/sheets_commands.h"

class QWidget;

namespace velmora {

inline constexpr const char* kWorkbookQuestion =
    "シートを Excel ブック（.xlsx）のファイルに保存しますか？";
inline constexpr const char* kWorkbookFilter = "Excel ブック|*.xlsx";

class CalcSheetsCommands final : public SheetsCommands {
 public:
  // question: none gives QMessageBox's, modal to the owner (SetOwner).
  // options: the office to use; none reads DefaultCalcOptions at the first
  // command.
  CalcSheetsCommands(MessageBox& messages, CommonDialog& dialog, DesktopOpener& desktop,
                     QuestionBox* question = nullptr, std::optional<CalcOptions> options = {});
  ~CalcSheetsCommands() override;

  void ExportFolderSheet(Session& session) override;
  FolderAction WalkToExcelAction(Session& session) override;
  void AfterWalk(Session& session) override;
  void ExportListSheet(Session& session, const AllFileList& list) override;

  // The window the own question box is modal to.
  void SetOwner(QWidget* owner);

 private:
  // The office layer, made at the first command; nullptr when the module
  // cannot be loaded (why_ then says why).
  Spreadsheet* Live();
  void Report(SheetExport result);
  // Asks, takes a name and writes the workbook with export; true when the
  // user said yes and a file was written or a failure shown.
  void OfferWorkbook(const std::function<SheetExport(Spreadsheet&)>& export_into);

  MessageBox& messages_;
  CommonDialog& dialog_;
  DesktopOpener& desktop_;
  std::unique_ptr<QuestionBox> own_question_;
  QuestionBox* question_;
  std::optional<CalcOptions> options_;
  std::unique_ptr<Spreadsheet> live_;
  bool loaded_ = false;
  std::string why_;  // why no office could be had, in the user's words
  SubfolderList list1_;
  SheetWalk walk_;
  std::string walk_start_;  // the folder the sheet walk started from
  bool offer_after_walk_ = false;
};

}  // namespace velmora
