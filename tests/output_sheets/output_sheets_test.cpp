// The folder sheet, the list sheet and the sheet walk against a real
// headless office, read back cell by cell.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "../calc/office_probe.h"
#include "../calc/test_office.h"
#include "output/sheets.h"
#include "platform/spreadsheet/calc/office_process.h"
#include "support/temp_tree.h"
#include "watching_spreadsheet.h"

namespace velmora::testing {
namespace {

using Kind = CellContent::Kind;

class SheetExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OwnOffice* office = TestOffice();
    ASSERT_NE(office, nullptr) << "no headless office could be started";
    probe_ = std::make_unique<OfficeProbe>(office->pipe_name());
    ASSERT_TRUE(probe_->connected());
    probe_->CloseAllDocuments();
    probe_->OpenWorkbook();  // the user's active workbook
    layer_ = LayerOnTestOffice();
    session_.today = [] { return CivilDate{2026, 12, 20}; };
  }

  void ShowFolder(const std::string& path, const std::string& pattern) {
    ASSERT_EQ(session_.view.SetDir1Folder(path), 0);
    session_.view.SetStrFilterText(pattern);
  }

  // The sheet an export added: the active sheet of the active workbook.
  Worksheet& Added() {
    EXPECT_EQ(layer_->Attach(app_), SheetStatus::kOk);
    EXPECT_EQ(app_->GetActiveWorkbook(workbook_), SheetStatus::kOk);
    EXPECT_NE(workbook_, nullptr);
    EXPECT_EQ(workbook_->GetActiveSheet(sheet_), SheetStatus::kOk);
    return *sheet_;
  }

  static CellContent Cell(Worksheet& sheet, int row, int column) {
    CellContent content;
    EXPECT_EQ(sheet.GetCell(row, column, content), SheetStatus::kOk);
    return content;
  }
  static std::string Text(Worksheet& sheet, int row, int column) {
    CellContent content = Cell(sheet, row, column);
    EXPECT_EQ(content.kind, Kind::kText) << row << "," << column;
    return content.text;
  }
  static double Number(Worksheet& sheet, int row, int column) {
    CellContent content = Cell(sheet, row, column);
    EXPECT_EQ(content.kind, Kind::kNumber) << row << "," << column;
    return content.number;
  }
  static bool Empty(Worksheet& sheet, int row, int column) {
    return Cell(sheet, row, column).kind == Kind::kEmpty;
  }
  static std::string Name(Worksheet& sheet) {
    std::string name;
    EXPECT_EQ(sheet.GetName(name), SheetStatus::kOk);
    return name;
  }

  TempTree tree_;
  Session session_;
  SubfolderList list1_;
  std::unique_ptr<OfficeProbe> probe_;
  std::unique_ptr<CalcSpreadsheet> layer_;
  std::unique_ptr<SpreadsheetApplication> app_;
  std::unique_ptr<Workbook> workbook_;
  std::unique_ptr<Worksheet> sheet_;
};

const std::int64_t kRecent = LocalEpoch(2026, 12, 18, 10, 0, 0);  // 2 days old
const std::int64_t kOld = LocalEpoch(2025, 1, 1, 9, 30, 0);

// Day window on with 2 of 5 files outside it: numbering without gaps, S + 1
// empty rows, the subfolders from T + 6, the folder's name on the sheet.
TEST_F(SheetExportTest, FolderSheetHeaderRowsGapAndSubfolders) {
  for (const char* name : {"a.htm", "c.htm", "e.htm"})
    tree_.MakeFile(std::string("Docs/") + name, "x", kRecent);
  for (const char* name : {"b.htm", "d.htm"}) tree_.MakeFile(std::string("Docs/") + name, "", kOld);
  tree_.MakeFile("Docs/skip.txt", "", kRecent);
  tree_.MakeFolder("Docs/Zed");
  tree_.MakeFolder("Docs/sub");
  const std::string docs = tree_.Path("Docs");
  ShowFolder(docs, "*.htm");
  session_.day.SetCheckOn(1);
  session_.day.SetDayFrom(7);

  ASSERT_EQ(ExportFolderSheet(session_, *layer_, list1_), SheetExport::kMade);
  EXPECT_EQ(probe_->SheetNames(), (std::vector<std::string>{"Sheet1", "Docs"}));
  Worksheet& sheet = Added();
  EXPECT_EQ(Name(sheet), "Docs");
  EXPECT_EQ(Text(sheet, 1, 1), "フォルダ");
  EXPECT_EQ(Text(sheet, 1, 2), docs);
  EXPECT_EQ(Text(sheet, 2, 1), "全ファイル数  ");
  EXPECT_EQ(Number(sheet, 2, 2), 5);
  EXPECT_EQ(Text(sheet, 3, 1), "表示ファイル数  ");
  EXPECT_EQ(Number(sheet, 3, 2), 3);
  EXPECT_EQ(Text(sheet, 4, 3), "更新日時");
  EXPECT_EQ(Text(sheet, 4, 4), "サイズ");
  EXPECT_EQ(Text(sheet, 4, 5), "作成日時");
  EXPECT_EQ(Text(sheet, 4, 6), "経過日数");
  EXPECT_TRUE(Empty(sheet, 4, 1));
  EXPECT_TRUE(Empty(sheet, 4, 2));

  const char* listed[] = {"a.htm", "c.htm", "e.htm"};
  for (int k = 1; k <= 3; ++k) {
    const int row = 4 + k;
    EXPECT_EQ(Number(sheet, row, 1), k);
    EXPECT_EQ(Text(sheet, row, 2), listed[k - 1]);
    EXPECT_EQ(Cell(sheet, row, 3).text, "12/18 10:00 AM");  // a date-time, shown as such
    EXPECT_EQ(Number(sheet, row, 4), 1);
    CellContent created = Cell(sheet, row, 5);  // empty where no birth time is kept
    EXPECT_TRUE(created.kind == Kind::kEmpty || created.kind == Kind::kNumber);
    EXPECT_EQ(Number(sheet, row, 6), 2);
  }
  for (int row = 8; row <= 10; ++row) {
    EXPECT_TRUE(Empty(sheet, row, 1) && Empty(sheet, row, 2)) << row;
  }
  EXPECT_EQ(Text(sheet, 11, 1), "サブフォルダ");
  EXPECT_EQ(Text(sheet, 11, 2), docs + "/sub");  // Dir1's order: case folded
  EXPECT_EQ(Text(sheet, 12, 2), docs + "/Zed");
  EXPECT_TRUE(Empty(sheet, 13, 1));
  EXPECT_EQ(list1_.List1, (std::vector<std::string>{docs + "/sub", docs + "/Zed"}));
  EXPECT_EQ(probe_->ColumnWidth("Docs", 2), 9393);
  EXPECT_TRUE(session_.skips.empty());
}

// No matching file: B2 and B3 are 0 and the subfolders begin at row 6.
// Names are written as they stand, never as formulas.
TEST_F(SheetExportTest, EmptyFolderAndNamesThatLookLikeFormulas) {
  tree_.MakeFile("Empty/notes.txt");
  tree_.MakeFolder("Empty/Inner");
  ShowFolder(tree_.Path("Empty"), "*.htm");
  ASSERT_EQ(ExportFolderSheet(session_, *layer_, list1_), SheetExport::kMade);
  {
    Worksheet& sheet = Added();
    EXPECT_EQ(Name(sheet), "Empty");
    EXPECT_EQ(Number(sheet, 2, 2), 0);
    EXPECT_EQ(Number(sheet, 3, 2), 0);
    EXPECT_TRUE(Empty(sheet, 5, 1));
    EXPECT_EQ(Text(sheet, 6, 1), "サブフォルダ");
    EXPECT_EQ(Text(sheet, 6, 2), tree_.Path("Empty/Inner"));
  }

  for (const char* name : {"=1+2.htm", "@cmd.htm", "00123", "-5.htm", "+1.htm", "12345"}) {
    tree_.MakeFile(std::string("Odd/") + name, "", kRecent);
  }
  tree_.MakeFile(std::string("Odd/bad\xff.htm"), "", kRecent);
  ShowFolder(tree_.Path("Odd"), "*");
  ASSERT_EQ(ExportFolderSheet(session_, *layer_, list1_), SheetExport::kMade);
  Worksheet& sheet = Added();
  // File1's order: "+1.htm", "-5.htm", "00123", "12345", "=1+2.htm", "@cmd.htm", "bad\xff.htm".
  EXPECT_EQ(Text(sheet, 5, 2), "+1.htm");
  EXPECT_EQ(Text(sheet, 6, 2), "-5.htm");
  EXPECT_EQ(Text(sheet, 7, 2), "00123");
  EXPECT_EQ(Number(sheet, 8, 2), 12345);  // digits a number gives back unchanged
  EXPECT_EQ(Text(sheet, 9, 2), "=1+2.htm");
  EXPECT_EQ(Text(sheet, 10, 2), "@cmd.htm");
  // A name that is not UTF-8 leaves its cell empty and is reported.
  EXPECT_EQ(Number(sheet, 11, 1), 7);
  EXPECT_TRUE(Empty(sheet, 11, 2));
  ASSERT_EQ(session_.skips.size(), 1u);
  EXPECT_EQ(session_.skips.items()[0].path, tree_.Path("Odd/bad\xff.htm"));
  EXPECT_EQ(Number(sheet, 3, 2), 7);
}

// A file that vanished after the listing is skipped and counted in S: B3 is
// T - S, the numbering has no gap and the subfolders still begin at T + 6.
TEST_F(SheetExportTest, UnreadableFactsAreSkippedAndCounted) {
  for (const char* name : {"a.htm", "b.htm", "c.htm"})
    tree_.MakeFile(std::string("V/") + name, "", kRecent);
  tree_.MakeFolder("V/S");
  ShowFolder(tree_.Path("V"), "*.htm");
  std::filesystem::remove(tree_.Path("V/b.htm"));

  ASSERT_EQ(ExportFolderSheet(session_, *layer_, list1_), SheetExport::kMade);
  Worksheet& sheet = Added();
  EXPECT_EQ(Number(sheet, 2, 2), 3);
  EXPECT_EQ(Number(sheet, 3, 2), 2);
  EXPECT_EQ(Number(sheet, 5, 1), 1);
  EXPECT_EQ(Text(sheet, 5, 2), "a.htm");
  EXPECT_EQ(Number(sheet, 6, 1), 2);
  EXPECT_EQ(Text(sheet, 6, 2), "c.htm");
  EXPECT_TRUE(Empty(sheet, 7, 1) && Empty(sheet, 8, 1));
  EXPECT_EQ(Text(sheet, 9, 1), "サブフォルダ");
  ASSERT_EQ(session_.skips.size(), 1u);
  EXPECT_EQ(session_.skips.items()[0].path, tree_.Path("V/b.htm"));
}

// The root's last name is "/", which the office refuses as a sheet name: the
// sheet keeps the name it was added with and its contents are complete.
TEST_F(SheetExportTest, RootFolderSheetKeepsItsAddedName) {
  ShowFolder("/", "no-such-file-*");
  ASSERT_EQ(ExportFolderSheet(session_, *layer_, list1_), SheetExport::kMade);
  Worksheet& sheet = Added();
  EXPECT_EQ(Name(sheet), "Sheet2");
  EXPECT_EQ(Text(sheet, 1, 2), "/");
  EXPECT_EQ(Text(sheet, 6, 1), "サブフォルダ");
  EXPECT_EQ(Text(sheet, 6, 2).substr(0, 1), "/");
}

// One sheet per visited folder with files, including a folder whose files
// are all outside the window; a refused (taken) name does not stop the walk.
TEST_F(SheetExportTest, WalkMakesOneSheetPerFolderWithFiles) {
  tree_.MakeFile("W/a.htm", "", kRecent);
  tree_.MakeFolder("W/empty");
  tree_.MakeFile("W/old/o.htm", "", kOld);
  tree_.MakeFile("W/x/Same/s1.htm", "", kRecent);
  tree_.MakeFile("W/y/Same/s2.htm", "", kRecent);
  ShowFolder(tree_.Path("W"), "*.htm");
  session_.day.SetCheckOn(1);
  session_.day.SetDayFrom(30);

  SheetWalk walk = ExportTreeSheets(session_, *layer_, list1_);
  EXPECT_EQ(walk.ended, SheetExport::kMade);
  EXPECT_EQ(walk.sheets_made, 4u);
  EXPECT_EQ(probe_->SheetNames(),
            (std::vector<std::string>{"Sheet1", "W", "old", "Same", "Sheet5"}));
  Worksheet& last = Added();
  EXPECT_EQ(Text(last, 1, 2), tree_.Path("W/y/Same"));
  EXPECT_EQ(Text(last, 5, 2), "s2.htm");
  EXPECT_EQ(session_.view.Dir1Path(), tree_.Path("W"));  // the walk ends where it began
  EXPECT_FALSE(session_.frame.gblnCancelFlag);
}

TEST_F(SheetExportTest, ListSheetRowsAndAnEmptyList) {
  AllFileList list;
  list.AddListEntry("a.htm", "/web");
  list.AddListEntry("=1+2.htm", "/a   b");
  list.AddListEntry("00123", "/web/日本語");
  list.AddListEntry("bad\xfe.htm", "/web");
  ASSERT_EQ(ExportListSheet(session_, *layer_, list), SheetExport::kMade);
  {
    Worksheet& sheet = Added();
    EXPECT_EQ(Name(sheet), "Sheet2");  // the list sheet keeps its added name
    EXPECT_EQ(Text(sheet, 1, 1), "No");
    EXPECT_EQ(Text(sheet, 1, 2), "パス名");
    EXPECT_EQ(Text(sheet, 1, 3), "ファイル名");
    const char* folders[] = {"/web", "/a   b", "/web/日本語", "/web"};
    const char* names[] = {"a.htm", "=1+2.htm", "00123"};
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(Number(sheet, k + 1, 1), k);
      EXPECT_EQ(Text(sheet, k + 1, 2), folders[k - 1]);
      if (k <= 3) {
        EXPECT_EQ(Text(sheet, k + 1, 3), names[k - 1]);
      }
    }
    EXPECT_TRUE(Empty(sheet, 5, 3));  // not UTF-8: left out, reported
    EXPECT_TRUE(Empty(sheet, 6, 1));
    EXPECT_EQ(probe_->ColumnWidth("Sheet2", 1), 873);
    EXPECT_EQ(probe_->ColumnWidth("Sheet2", 2), 8467);
    ASSERT_EQ(session_.skips.size(), 1u);
  }

  AllFileList empty;
  ASSERT_EQ(ExportListSheet(session_, *layer_, empty), SheetExport::kMade);
  Worksheet& sheet = Added();
  EXPECT_EQ(Name(sheet), "Sheet3");
  EXPECT_EQ(Text(sheet, 1, 3), "ファイル名");
  EXPECT_TRUE(Empty(sheet, 2, 1));
}

// No office to reach or start: one try, one message, the walk ends.
TEST_F(SheetExportTest, NoOfficeEndsTheWalkAfterOneTry) {
  for (const char* name : {"N/a.htm", "N/b/b.htm", "N/c/c.htm"}) tree_.MakeFile(name, "", kRecent);
  ShowFolder(tree_.Path("N"), "*.htm");
  CalcOptions options = DefaultCalcOptions();
  options.pipe_name = "velmora-test-nobody-" + std::to_string(getpid());
  options.soffice = "/bin/false";
  CalcSpreadsheet nowhere(options);
  WatchingSpreadsheet watching(nowhere);

  SheetWalk walk = ExportTreeSheets(session_, watching, list1_);
  EXPECT_EQ(walk.ended, SheetExport::kNoOffice);
  EXPECT_EQ(walk.sheets_made, 0u);
  EXPECT_EQ(watching.attaches, 1);
  EXPECT_EQ(watching.creates, 1);
  EXPECT_STRNE(SheetExportMessage(walk.ended), "");
  EXPECT_EQ(ExportListSheet(session_, watching, AllFileList()), SheetExport::kNoOffice);
}

// The office crashes in the middle of a folder sheet: the export reports it
// and the walk tries no further folder.
TEST_F(SheetExportTest, OfficeGoneMidSheetEndsTheWalk) {
  for (const char* folder : {"G", "G/b", "G/c"}) {
    for (int i = 0; i < 10; ++i)
      tree_.MakeFile(std::string(folder) + "/f" + std::to_string(i) + ".htm", "", kRecent);
  }
  ShowFolder(tree_.Path("G"), "*.htm");
  std::unique_ptr<OwnOffice> doomed;
  ASSERT_EQ(OwnOffice::Start(ProgramTempDir(), doomed), SheetStatus::kOk);
  CalcSpreadsheet layer(doomed->LayerOptions());
  WatchingSpreadsheet watching(layer);
  const int pid = doomed->process_id();
  watching.before_cell_write = 30;
  watching.hook = [pid] {
    for (int process : calc::OfficeProcesses(pid)) kill(process, SIGKILL);
    calc::WaitForGroupEnd(pid, std::chrono::seconds(10));
  };

  SheetWalk walk = ExportTreeSheets(session_, watching, list1_);
  EXPECT_EQ(walk.ended, SheetExport::kOfficeGone);
  EXPECT_EQ(walk.sheets_made, 0u);
  EXPECT_EQ(watching.attaches, 1);
  EXPECT_TRUE(session_.frame.gblnCancelFlag);
  EXPECT_STRNE(SheetExportMessage(walk.ended), "");
  doomed->ShutDown();
  EXPECT_TRUE(calc::WaitForGroupEnd(pid, std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace velmora::testing
