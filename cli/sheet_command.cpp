/*
 * Runs the sheet commands through LibreOffice Calc when the build has it, and otherwise just
 * prints a message. RunSheetCommand picks the office: the user's when no xlsx name is given, else
 * one started in a temporary folder, whose workbook is saved and which is then shut down.
 * MakeSheets does the export in both cases and does not know which office it fills.
 */
#include "cli/sheet_command.h"

#include <stdlib.h>

#include "cli/temp_folder.h"

#ifdef VELMORA_HAVE_CALC
#include "output/excel_sheets.h"
#include "platform/calc/calc_spreadsheet.h"
#include "platform/calc/own_office.h"
#endif

namespace velmora {

bool IsSheetCommand(const std::string& command) {
  return command == "folder-sheet" || command == "tree-sheets" || command == "list-sheet";
}

#ifndef VELMORA_HAVE_CALC

// True puts the refusal into the exit status, as for a command that failed.
bool RunSheetCommand(const CliOptions&, Session&, std::ostream& err) {
  err << "このプログラムは表計算ソフトの機能なしで作られています。\n";
  return true;
}

#else

namespace {

// Makes the sheets and tells whether one was made.
bool MakeSheets(const CliOptions& options, Session& session, Spreadsheet& spreadsheet,
                std::ostream& err) {
  SubfolderList list1;
  SheetExport ended;
  bool made;
  if (options.command == "folder-sheet") {
    ended = ExportFolderSheet(session, spreadsheet, list1);
    made = ended == SheetExport::kMade;
  } else if (options.command == "tree-sheets") {
    SheetWalk walk = ExportTreeSheets(session, spreadsheet, list1);
    ended = walk.ended;
    // A walk that ended early after two sheets still counts as made, so those two are kept and,
    // with --xlsx, saved.
    made = walk.sheets_made > 0;
  } else {
    // Any other command lands here as list-sheet, so the caller must have asked IsSheetCommand
    // first. The list has to be filled before it can be exported.
    AllFileList list;
    ListTree(session, list);
    ended = ExportListSheet(session, spreadsheet, list);
    made = ended == SheetExport::kMade;
  }
  if (const char* message = SheetExportMessage(ended); *message != '\0') err << message << "\n";
  return made;
}

}  // namespace

bool RunSheetCommand(const CliOptions& options, Session& session, std::ostream& err) {
  if (options.xlsx.empty()) {
    CalcSpreadsheet calc(DefaultCalcOptions());
    if (!MakeSheets(options, session, calc, err)) {
      err << "シートを作れませんでした。\n";
      return true;
    }
    return false;
  }

  // Declared before office so that it is destroyed after it: the folder must outlast the office
  // started in it.
  TempFolder work("velmora-office-");
  if (work.path().empty()) {
    err << "作業用フォルダを作れませんでした。\n";
    return true;
  }
  std::unique_ptr<OwnOffice> office;
  if (OwnOffice::Start(work.path(), office) != SheetStatus::kOk) {
    err << "表計算ソフト（LibreOffice Calc）を起動できませんでした。\n";
    return true;
  }
  bool made;
  {
    // The inner block ends calc's life before the office is told to save and shut down.
    CalcSpreadsheet calc(office->LayerOptions());
    made = MakeSheets(options, session, calc, err);
  }
  bool reported = false;
  if (!made) {
    err << "シートが作られなかったため、" << options.xlsx << " は書きませんでした。\n";
    reported = true;
  } else if (office->SaveAsXlsx(options.xlsx) != SheetStatus::kOk) {
    err << "ブックを保存できませんでした: " << options.xlsx << "\n";
    reported = true;
  }
  // Reached whether or not the workbook was made or saved, so a failure does not skip the
  // shutdown.
  office->ShutDown();
  return reported;
}

#endif

}  // namespace velmora
