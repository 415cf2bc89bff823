/*
 * Lays out a folder sheet or a list sheet through the Spreadsheet interface and turns the outcome
 * into one SheetExport value. Export opens a TargetSheet, hands its sheet to a fill and lets go of
 * the references; the steps' statuses meet in TargetSheet's flags, from which the result is read
 * last. A fill ends at its first status other than kOk, while the opening steps carry on after a
 * plain failure. For a folder tree, WalkToExcel runs the folder export as its action, and the
 * session, the subfolder list and the walk's outcome are shared between the folders by reference.
 */
#include "output/sheets.h"

#include <cerrno>
#include <climits>
#include <optional>

#include "core/day_window.h"
#include "core/names.h"
#include "core/paths.h"
#include "output/folder_path.h"

namespace velmora {
namespace {

constexpr SheetStatus kOk = SheetStatus::kOk;

struct ColumnWidth {
  const char* columns;
  int width;
};

// The range texts go to the spreadsheet exactly as the layout has them.
constexpr ColumnWidth kFolderWidths[] = {
    {"A:A", 12}, {"B:B", 50}, {"c:c", 15}, {"d:d", 10}, {"E:E", 15},
};
// The columns of the modified and created times, written as columns 3 and 5 in the file rows.
constexpr const char* kFolderTimeColumns[] = {"C:C", "E:E"};
constexpr const char* kTimeFormat = "m/d h:mm AM/PM";
constexpr ColumnWidth kListWidths[] = {{"A:A", 4}, {"B:B", 45}, {"C:C", 15}};

// A cell holds UTF-8 text only: any other name leaves its cell empty and is
// reported, and the fill goes on.
SheetStatus PutText(Worksheet& sheet, int row, int column, const std::string& text,
                    const std::string& reported_path, SkipList& skips) {
  if (!IsValidUtf8(text)) {
    skips.Add(reported_path, kNotUtf8Reason);
    return kOk;
  }
  return sheet.PutCell(row, column, text);
}

SheetStatus PutListText(Worksheet& sheet, const char* column, std::size_t row,
                        std::string_view text, const std::string& reported_path, SkipList& skips) {
  if (!IsValidUtf8(text)) {
    skips.Add(reported_path, kNotUtf8Reason);
    return kOk;
  }
  // Column and row join into one address: "B" and 7 give "B7".
  return sheet.PutRangeValue(column + std::to_string(row), std::string(text));
}

// Rows past what a cell address can hold cannot be written; the sheet's own
// limit (far lower) refuses them first in practice.
bool FitsRow(std::int64_t row) { return row >= 1 && row <= INT_MAX; }

}  // namespace

const char* SheetExportMessage(SheetExport result) {
  switch (result) {
    case SheetExport::kNoOffice:
      return kNoOfficeMessage;
    case SheetExport::kOfficeGone:
      return kOfficeGoneMessage;
    case SheetExport::kRefused:
      return kRefusedMessage;
    // An enumerator added later would land here and show no message.
    default:
      return "";
  }
}

void SubfolderList::ListSubFolders(const FolderView& view) {
  // One list serves all folders of a walk, so the previous folder's entries must go first.
  List1.clear();
  for (std::size_t j = 0; j < view.Dir1SubfolderCount(); ++j) {
    List1.push_back(view.Dir1Subfolder(j));
  }
}

// Flags are set here and not cleared, so a later success does not hide an earlier failure. A plain
// kFailed leaves stopped() false, and the opening goes on.
void TargetSheet::Note(SheetStatus status) {
  if (status == SheetStatus::kOk) return;
  failure_flag = true;
  if (status == SheetStatus::kRefused) refused = true;
  if (status == SheetStatus::kOfficeGone) office_gone = true;
}

void TargetSheet::LetGo() {
  // The flush can fail like any other step, so its status is noted too; Export therefore reads the
  // flags only after this call.
  if (sheet != nullptr && !office_gone) Note(sheet->Flush());
  sheet.reset();
  workbook.reset();
  app.reset();
}

void OpenTargetSheet(Spreadsheet& spreadsheet, TargetSheet& target) {
  // A step whose reference is empty fails; a failed step leaves the
  // reference it would have set as it was.
  target.Note(spreadsheet.Attach(target.app));
  if (target.stopped()) return;
  // With a fresh target, the flag can only come from the failed attach at this point.
  if (target.failure_flag) {
    std::unique_ptr<SpreadsheetApplication> created;
    SheetStatus status = spreadsheet.Create(created);
    target.Note(status);
    if (status == kOk) target.app = std::move(created);
    // Leaves before no_office is set, so that the caller shows the refusal and not the message for
    // a missing office.
    if (target.refused) return;
    // An office that goes away during the create also ends here with both flags set.
    if (target.app == nullptr) {
      target.no_office = true;
      return;
    }
    if (target.stopped()) return;
    target.Note(target.app->PutVisible(true));
    if (target.stopped()) return;
  }

  if (target.app != nullptr) {
    std::unique_ptr<Workbook> active;
    SheetStatus status = target.app->GetActiveWorkbook(active);
    target.Note(status);
    if (status == kOk) target.workbook = std::move(active);
  } else {
    target.Note(SheetStatus::kFailed);
  }
  if (target.stopped()) return;
  // kOk can come with an empty workbook: the Calc implementation does this when it finds no open
  // spreadsheet document to use. The failure noted in the other branch then leads to a new
  // workbook below.
  if (target.workbook != nullptr) {
    std::unique_ptr<Worksheet> added;
    SheetStatus status = target.workbook->SheetsAdd(added);
    target.Note(status);
    if (status == kOk) target.sheet = std::move(added);
  } else {
    target.Note(SheetStatus::kFailed);  // no active workbook
  }
  if (target.stopped()) return;

  // The flag also records a failed attach: a new instance always gets a
  // new workbook, even when the add above worked.
  if (!target.failure_flag) return;
  if (target.app != nullptr) {
    std::unique_ptr<Workbook> added;
    SheetStatus status = target.app->WorkbooksAdd(added);
    target.Note(status);
    if (status == kOk) target.workbook = std::move(added);
  } else {
    target.Note(SheetStatus::kFailed);
  }
  if (target.stopped()) return;
  if (target.workbook != nullptr) {
    std::unique_ptr<Worksheet> active;
    SheetStatus status = target.workbook->GetActiveSheet(active);
    target.Note(status);
    // Replaces a sheet the add above may have given, so the fill goes to this one.
    if (status == kOk) target.sheet = std::move(active);
  } else {
    target.Note(SheetStatus::kFailed);
  }
}

SheetStatus FillFolderSheet(Worksheet* sheet, Session& session, SubfolderList& list1) {
  if (sheet == nullptr) return SheetStatus::kFailed;
  FolderView& view = session.view;
  SkipList& skips = session.skips;
  SheetStatus status = kOk;
  // Keeps the step's status for the return and lets the || chains below stop at the first step
  // that fails.
  auto ok = [&status](SheetStatus step) {
    status = step;
    return step == kOk;
  };

  for (const ColumnWidth& setting : kFolderWidths) {
    if (!ok(sheet->PutColumnWidth(setting.columns, setting.width))) return status;
  }
  for (const char* columns : kFolderTimeColumns) {
    if (!ok(sheet->PutNumberFormatLocal(columns, kTimeFormat))) return status;
  }

  const std::string folder = view.File1Folder();
  if (!ok(sheet->PutCell(1, 1, "フォルダ")) || !ok(PutText(*sheet, 1, 2, folder, folder, skips)) ||
      !ok(sheet->PutCell(2, 1, "全ファイル数  ")) ||
      !ok(sheet->PutCell(2, 2, static_cast<std::int64_t>(view.File1Count()))) ||
      !ok(sheet->PutCell(4, 3, "更新日時")) || !ok(sheet->PutCell(4, 4, "サイズ")) ||
      !ok(sheet->PutCell(4, 5, "作成日時")) || !ok(sheet->PutCell(4, 6, "経過日数"))) {
    return status;
  }

  const std::int64_t t = static_cast<std::int64_t>(view.File1Count());
  std::int64_t s = 0;
  // Taken once, so that all rows are measured against the same day even when the fill runs past
  // midnight.
  const CivilDate today = session.today();
  for (std::int64_t i = 1; i <= t; ++i) {
    const std::string name(view.File1Entry(static_cast<std::size_t>(i - 1)));
    const std::string path = JoinPath(folder, name);
    // A file whose facts cannot be read is left out like one outside the
    // day window, so that the rows below keep their places.
    ListedResult listed =
        IsListedFile(view, session.day, static_cast<std::size_t>(i - 1), today, FactText::kFill);
    if (listed.error != 0) skips.Add(path, listed.error);
    if (!listed.listed) {
      ++s;
      continue;
    }
    // Closes the gaps of left-out files: if only the second of five is left out, the third has i =
    // 3 and s = 1, so k = 2 and it goes to row 6.
    const std::int64_t k = i - s;
    if (!FitsRow(4 + k)) return SheetStatus::kFailed;
    const int row = static_cast<int>(4 + k);
    // The facts belong to the view, not to the entry, so they are read right after IsListedFile
    // ran for this index.
    const FileFacts& facts = view.facts;
    if (!ok(sheet->PutCell(row, 3, facts.myModify)) || !ok(sheet->PutCell(row, 4, facts.mySize)) ||
        !ok(sheet->PutCell(row, 5, facts.myCreate)) || !ok(sheet->PutCell(row, 6, listed.age)) ||
        !ok(sheet->PutCell(row, 1, k)) || !ok(PutText(*sheet, row, 2, name, path, skips))) {
      return status;
    }
  }

  // Row 3 is written after the loop because s is not final before it.
  if (!ok(sheet->PutCell(3, 1, "表示ファイル数  ")) ||
      !ok(sheet->PutCell(3, 2, static_cast<std::int64_t>(view.File1Count()) - s))) {
    return status;
  }

  // After an earlier return List1 still holds the folders of a former sheet.
  list1.ListSubFolders(view);
  const std::size_t count = list1.List1.size();
  for (std::size_t j = 1; j <= count; ++j) {
    // Counted from all files, not from the listed ones. With 10 files, 3 of them left out, the
    // file rows are 5 to 11 and the first subfolder stands in row 16.
    const std::int64_t row = t + 5 + static_cast<std::int64_t>(j);
    if (!FitsRow(row)) return SheetStatus::kFailed;
    const std::string& subfolder = list1.List1[j - 1];
    if (!ok(sheet->PutCell(static_cast<int>(row), 1, "サブフォルダ")) ||
        !ok(PutText(*sheet, static_cast<int>(row), 2, subfolder, subfolder, skips))) {
      return status;
    }
  }

  FolderPathSplit split;
  split.SplitFolderPath(view.Dir1Path());
  const std::string& sheet_name = split.LastFolderName();
  if (!IsValidUtf8(sheet_name)) {
    skips.Add(view.Dir1Path(), kNotUtf8Reason);
    // The sheet keeps the name it already has, and the fill still counts as complete.
    return kOk;
  }
  return sheet->PutName(sheet_name);
}

SheetStatus FillListSheet(Worksheet* sheet, const AllFileList& list, SkipList& skips) {
  if (sheet == nullptr) return SheetStatus::kFailed;
  SheetStatus status = kOk;
  auto ok = [&status](SheetStatus step) {
    status = step;
    return step == kOk;
  };
  for (const ColumnWidth& setting : kListWidths) {
    if (!ok(sheet->PutColumnWidth(setting.columns, setting.width))) return status;
  }
  if (!ok(sheet->PutRangeValue("A1", "No")) || !ok(sheet->PutRangeValue("B1", "パス名")) ||
      !ok(sheet->PutRangeValue("C1", "ファイル名"))) {
    return status;
  }
  const std::size_t n = list.Count();
  for (std::size_t k = 1; k <= n; ++k) {
    // Row 1 holds the headings, so entry 1 goes to row 2.
    const std::size_t row = k + 1;
    if (!FitsRow(static_cast<std::int64_t>(row))) return SheetStatus::kFailed;
    // The entry's own folder and name, also where a folder holds three
    // blanks in a row.
    const std::string_view folder = list.Folder(k - 1);
    const std::string_view name = list.Name(k - 1);
    // Used only to report a skipped text; the cells get folder and name separately.
    const std::string path = JoinPath(folder, name);
    if (!ok(sheet->PutRangeValue("A" + std::to_string(row), static_cast<std::int64_t>(k))) ||
        !ok(PutListText(*sheet, "B", row, folder, path, skips)) ||
        !ok(PutListText(*sheet, "C", row, name, path, skips))) {
      return status;
    }
  }
  return kOk;
}

namespace {

template <typename Fill>
SheetExport Export(Spreadsheet& spreadsheet, Fill&& fill) {
  TargetSheet target;
  OpenTargetSheet(spreadsheet, target);
  // Must be read before LetGo, which empties the reference.
  const bool made = target.sheet != nullptr;
  // The sheet may be null here; both fills answer that with kFailed.
  if (!target.stopped()) target.Note(fill(target.sheet.get()));
  target.LetGo();
  // Tested before office_gone, because both can be set when a create fails.
  if (target.no_office) return SheetExport::kNoOffice;
  if (target.office_gone) return SheetExport::kOfficeGone;
  if (target.refused) return SheetExport::kRefused;
  // A fill that failed part way still gives kMade, as the sheet exists.
  return made ? SheetExport::kMade : SheetExport::kNoSheet;
}

}  // namespace

SheetExport ExportFolderSheet(Session& session, Spreadsheet& spreadsheet, SubfolderList& list1) {
  return Export(spreadsheet,
                [&](Worksheet* sheet) { return FillFolderSheet(sheet, session, list1); });
}

SheetExport ExportListSheet(Session& session, Spreadsheet& spreadsheet, const AllFileList& list) {
  return Export(spreadsheet,
                [&](Worksheet* sheet) { return FillListSheet(sheet, list, session.skips); });
}

// The action holds references, so all four arguments must outlive the walk. It ignores the folder
// path it is given and exports whatever folder the session's view holds at that moment.
FolderAction SheetsFolderAction(Session& session, Spreadsheet& spreadsheet, SubfolderList& list1,
                                SheetWalk& walk) {
  return [&session, &spreadsheet, &list1, &walk](const std::string&) {
    SheetExport result = ExportFolderSheet(session, spreadsheet, list1);
    // kNoSheet is neither counted nor ends the walk; the next folder tries again.
    if (result == SheetExport::kMade) ++walk.sheets_made;
    if (result == SheetExport::kNoOffice || result == SheetExport::kOfficeGone ||
        result == SheetExport::kRefused) {
      // Every further folder would fail the same way: the walk stops here.
      walk.ended = result;
      session.frame.gblnCancelFlag = true;
    }
  };
}

SheetWalk ExportTreeSheets(Session& session, Spreadsheet& spreadsheet, SubfolderList& list1) {
  SheetWalk walk;
  // The action fills walk through its reference, so the counts are complete only once this call
  // returns.
  WalkToExcel(session, session.view.Dir1Path(),
              SheetsFolderAction(session, spreadsheet, list1, walk));
  return walk;
}

}  // namespace velmora
