#pragma once
// The spreadsheet sheets: the folder sheet (a header block, one row per
// listed file of the current folder, then its subfolders, named after the
// folder) and the list sheet (the all-files list, one row per entry), each
// added to the office's active workbook or to a new one and never saved.
//
// An export runs its steps in ignore-failures mode: a step that fails is
// skipped and the next one runs; the first failure sets the failure flag.
// Two things end it at once instead: no spreadsheet application can be
// reached or started, or the office goes away. The caller then shows the
// one message of SheetExportMessage and, under a walk, the walk ends.
//
// Rows are not limited to 16 bits: a folder gets every row up to the
// sheet's own limit. A listed file whose facts cannot be read is skipped,
// named in the session's skips and counted in S, as a file outside the day
// window is. A text that is not valid UTF-8 cannot go into a cell: its cell
// stays empty and the name is reported in the skips.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/walk.h"
#include "output/all_file_list.h"
#include "platform/spreadsheet/spreadsheet.h"

namespace velmora {

// How an export ended.
enum class SheetExport : std::uint8_t {
  kMade,        // a sheet was added and filled as far as the fill got
  kNoSheet,     // the office answered, but no sheet could be had
  kNoOffice,    // no spreadsheet application could be reached or started
  kOfficeGone,  // the office went away or stopped answering
  kRefused,     // the office's pipe belongs to another user
};

inline constexpr const char* kNoOfficeMessage =
    "表計算ソフト（LibreOffice Calc）に接続できず、起動もできなかったため、シートを作れません"
    "でした。";
inline constexpr const char* kOfficeGoneMessage =
    "表計算ソフト（LibreOffice Calc）との接続が切れたため、シートの出力を中止しました。";
inline constexpr const char* kRefusedMessage =
    "表計算ソフト（LibreOffice Calc）の接続口が別の利用者のものなので、接続しませんでした。"
    "誰かが LibreOffice になりすましている可能性があります。";
inline constexpr const char* kNotUtf8Reason = "名前が UTF-8 でないため、シートに書けません";

// The message to show once for an export or a walk that ended this way;
// empty for kMade and kNoSheet, which show none.
const char* SheetExportMessage(SheetExport result);

// The hidden subfolder list List1: the full paths of the current folder's
// subfolders at the last folder sheet, in Dir1's order.
struct SubfolderList {
  std::vector<std::string> List1;

  // ListSubFolders: clears and refills List1 from Dir1.
  void ListSubFolders(const FolderView& view);
};

// The three references of one export and its failure flag.
struct TargetSheet {
  std::unique_ptr<SpreadsheetApplication> app;
  std::unique_ptr<Workbook> workbook;
  std::unique_ptr<Worksheet> sheet;
  bool failure_flag = false;
  bool no_office = false;
  bool office_gone = false;
  bool refused = false;

  // Records a step's status: a failure sets the flag.
  void Note(SheetStatus status);
  bool stopped() const { return no_office || office_gone || refused; }

  // Lets go of the sheet (sending its last writes), the workbook and the
  // application, in that order.
  void LetGo();
};

// The opening steps of both exports: attach, or create and show; the
// active workbook and a sheet added to it; after any failure so far, a new
// workbook and its active sheet. Leaves some references empty when steps
// failed; stops at once when no office can be had or it went away.
void OpenTargetSheet(Spreadsheet& spreadsheet, TargetSheet& target);

// Lays out the folder sheet of the session's current folder on sheet
// (empty: the first step fails). Returns kOk, or the status of the step
// that ended the fill.
SheetStatus FillFolderSheet(Worksheet* sheet, Session& session, SubfolderList& list1);

// Lays out the list sheet of list on sheet.
SheetStatus FillListSheet(Worksheet* sheet, const AllFileList& list, SkipList& skips);

// The exports: OpenTargetSheet, the fill, let go.
SheetExport ExportFolderSheet(Session& session, Spreadsheet& spreadsheet, SubfolderList& list1);
SheetExport ExportListSheet(Session& session, Spreadsheet& spreadsheet, const AllFileList& list);

// A sheet walk's outcome: the sheets made and how the walk ended (kMade
// when it ran to its end or was cancelled).
struct SheetWalk {
  std::size_t sheets_made = 0;
  SheetExport ended = SheetExport::kMade;
};

// The per-folder action of WalkToExcel: a folder sheet for the folder.
// After kNoOffice or kOfficeGone it sets gblnCancelFlag, so that the walk
// enters no further folder, and records the outcome in walk.
FolderAction SheetsFolderAction(Session& session, Spreadsheet& spreadsheet, SubfolderList& list1,
                                SheetWalk& walk);

// WalkToExcel from the current folder with that action.
SheetWalk ExportTreeSheets(Session& session, Spreadsheet& spreadsheet, SubfolderList& list1);

}  // namespace velmora
