// The Calc layer against a real headless office: sheets, widths, formats,
// how values are typed, names the office refuses, and many rows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "office_probe.h"
#include "support/run_program.h"
#include "test_office.h"

namespace velmora::testing {
namespace {

using Kind = CellContent::Kind;
constexpr SheetStatus kOk = SheetStatus::kOk;
constexpr SheetStatus kFailed = SheetStatus::kFailed;

class CalcSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OwnOffice* office = TestOffice();
    ASSERT_NE(office, nullptr) << "no headless office could be started";
    probe_ = std::make_unique<OfficeProbe>(office->pipe_name());
    ASSERT_TRUE(probe_->connected());
    probe_->CloseAllDocuments();
    layer_ = LayerOnTestOffice();
    ASSERT_EQ(layer_->Attach(app_), kOk);
    ASSERT_EQ(app_->WorkbooksAdd(workbook_), kOk);
    ASSERT_NE(workbook_, nullptr);
    ASSERT_EQ(workbook_->GetActiveSheet(sheet_), kOk);
    ASSERT_NE(sheet_, nullptr);
  }

  static CellContent Cell(Worksheet& sheet, int row, int column) {
    CellContent content;
    EXPECT_EQ(sheet.GetCell(row, column, content), kOk) << row << "," << column;
    return content;
  }

  static std::string Name(Worksheet& sheet) {
    std::string name;
    EXPECT_EQ(sheet.GetName(name), kOk);
    return name;
  }

  std::unique_ptr<OfficeProbe> probe_;
  std::unique_ptr<CalcSpreadsheet> layer_;
  std::unique_ptr<SpreadsheetApplication> app_;
  std::unique_ptr<Workbook> workbook_;
  std::unique_ptr<Worksheet> sheet_;
};

// Calc names a new sheet after the count of sheets plus one, skipping names
// taken in any case; the add appends and activates.
TEST_F(CalcSheetTest, SheetsAddAppendsWithCalcsNameAndActivates) {
  EXPECT_EQ(Name(*sheet_), "Sheet1");
  ASSERT_EQ(sheet_->PutName("sheet3"), kOk);

  std::unique_ptr<Worksheet> second, third, active;
  ASSERT_EQ(workbook_->SheetsAdd(second), kOk);
  EXPECT_EQ(Name(*second), "Sheet2");
  ASSERT_EQ(workbook_->SheetsAdd(third), kOk);
  EXPECT_EQ(Name(*third), "Sheet4");
  EXPECT_EQ(probe_->SheetNames(), (std::vector<std::string>{"sheet3", "Sheet2", "Sheet4"}));

  ASSERT_EQ(workbook_->GetActiveSheet(active), kOk);
  EXPECT_EQ(Name(*active), "Sheet4");
  EXPECT_EQ(Cell(*third, 1, 1).kind, Kind::kEmpty);
}

// The current component when it is a workbook; else the workbook this
// program added last while it is open; else none.
TEST_F(CalcSheetTest, ActiveWorkbookFallsBackToTheLastAddedOne) {
  ASSERT_EQ(sheet_->PutCell(1, 1, "ours"), kOk);
  ASSERT_EQ(sheet_->Flush(), kOk);
  std::unique_ptr<Workbook> active;
  std::unique_ptr<Worksheet> active_sheet;

  ASSERT_EQ(app_->GetActiveWorkbook(active), kOk);
  ASSERT_NE(active, nullptr);
  ASSERT_EQ(active->GetActiveSheet(active_sheet), kOk);
  EXPECT_EQ(Cell(*active_sheet, 1, 1).text, "ours");

  probe_->LeaveNoCurrentDocument();
  ASSERT_EQ(app_->GetActiveWorkbook(active), kOk);
  ASSERT_NE(active, nullptr);
  ASSERT_EQ(active->GetActiveSheet(active_sheet), kOk);
  EXPECT_EQ(Cell(*active_sheet, 1, 1).text, "ours");

  active_sheet.reset();
  probe_->CloseAllDocuments();
  ASSERT_EQ(app_->GetActiveWorkbook(active), kOk);
  EXPECT_EQ(active, nullptr);
  // A closed workbook fails a step; the office is still there.
  std::unique_ptr<Worksheet> added;
  EXPECT_EQ(workbook_->SheetsAdd(added), kFailed);
  EXPECT_EQ(added, nullptr);
}

TEST_F(CalcSheetTest, ColumnWidthsInCharactersBecomeHundredthsOfMm) {
  struct Row {
    const char* columns;
    int width;
    std::vector<std::pair<int, int>> expected;  // column, 1/100 mm
  };
  const Row rows[] = {
      {"A:A", 12, {{1, 2355}}}, {"B:B", 50, {{2, 9393}}},         {"c:c", 15, {{3, 2910}}},
      {"d:d", 10, {{4, 1984}}}, {"F:g", 4, {{6, 873}, {7, 873}}}, {"H", 45, {{8, 8467}}},
      {"$i:$I", 0, {{9, -1}}},  // hidden
  };
  for (const Row& row : rows) {
    EXPECT_EQ(sheet_->PutColumnWidth(row.columns, row.width), kOk) << row.columns;
  }
  ASSERT_EQ(sheet_->Flush(), kOk);  // settings are gathered like cell writes
  for (const Row& row : rows) {
    for (auto [column, width] : row.expected) {
      EXPECT_EQ(probe_->ColumnWidth("Sheet1", column), width) << row.columns;
    }
  }
  for (const char* bad : {"", "1:1", "A:", ":A", "B:A", "XFE:XFE", "A-A", " A:A", "A:A "}) {
    EXPECT_EQ(sheet_->PutColumnWidth(bad, 10), kFailed) << "[" << bad << "]";
  }
  EXPECT_EQ(sheet_->PutColumnWidth("A:A", -1), kFailed);
  EXPECT_EQ(sheet_->PutColumnWidth("A:A", 256), kFailed);
  ASSERT_EQ(sheet_->Flush(), kOk);
  EXPECT_EQ(probe_->ColumnWidth("Sheet1", 1), 2355);
}

TEST_F(CalcSheetTest, NumberFormatShowsDatesAndBadFormatsFail) {
  ASSERT_EQ(sheet_->PutNumberFormatLocal("C:C", "m/d h:mm AM/PM"), kOk);
  ASSERT_EQ(sheet_->PutNumberFormatLocal("e:e", "m/d h:mm AM/PM"), kOk);  // known by now
  ASSERT_EQ(sheet_->PutCell(5, 3, "2026/12/20 16:43:23"), kOk);
  ASSERT_EQ(sheet_->PutCell(5, 5, "2026/01/05"), kOk);
  ASSERT_EQ(sheet_->PutCell(70000, 3, "2026/01/05 4:03:09"), kOk);
  EXPECT_EQ(Cell(*sheet_, 5, 3).text, "12/20 4:43 PM");
  EXPECT_EQ(Cell(*sheet_, 5, 5).text, "1/5 12:00 AM");
  EXPECT_EQ(Cell(*sheet_, 70000, 3).text, "1/5 4:03 AM");

  for (const char* malformed : {"0[", "[>0", "0E", "yyyy["}) {
    EXPECT_EQ(sheet_->PutNumberFormatLocal("A:A", malformed), kFailed) << malformed;
  }
  EXPECT_EQ(sheet_->PutNumberFormatLocal("A1", "0"), kFailed);
}

// Text that a user typing it would get as a number stays text, except the
// facts' date-times and plain whole numbers; nothing becomes a formula.
TEST_F(CalcSheetTest, ValuesAreTypedLikeTheFactsAndNamesStayText) {
  struct Row {
    CellValue value;
    Kind kind;
    std::string text;  // for text cells
    double number;     // for number cells
  };
  const double jan5 = 46027;  // 2026-01-05
  const std::vector<Row> rows = {
      {"00123", Kind::kText, "00123", 0},
      {"=1+2.htm", Kind::kText, "=1+2.htm", 0},
      {"@cmd.htm", Kind::kText, "@cmd.htm", 0},
      {"+1", Kind::kText, "+1", 0},
      {"-1", Kind::kText, "-1", 0},
      {"'quoted.htm", Kind::kText, "'quoted.htm", 0},
      {"TRUE", Kind::kText, "TRUE", 0},
      {"1e3", Kind::kText, "1e3", 0},
      {"12.5", Kind::kText, "12.5", 0},
      {"1 000", Kind::kText, "1 000", 0},
      {"1000000000000000", Kind::kText, "1000000000000000", 0},  // 16 digits
      {"12/20/2026 4:43 PM", Kind::kText, "12/20/2026 4:43 PM", 0},
      {"2026/02/30", Kind::kText, "2026/02/30", 0},
      {"2026/1/5", Kind::kText, "2026/1/5", 0},
      {"2026/01/05 24:00:00", Kind::kText, "2026/01/05 24:00:00", 0},
      {"2026/01/05 4:03", Kind::kText, "2026/01/05 4:03", 0},
      {"2026/01/05  4:03:09", Kind::kText, "2026/01/05  4:03:09", 0},
      {"フォルダ", Kind::kText, "フォルダ", 0},
      {"", Kind::kEmpty, "", 0},
      {"0", Kind::kNumber, "", 0},
      {"12345", Kind::kNumber, "", 12345},
      {"999999999999999", Kind::kNumber, "", 999999999999999.0},
      {"2026/01/05", Kind::kNumber, "", jan5},
      {"2026/01/05 4:03:09", Kind::kNumber, "", jan5 + (4 * 3600 + 3 * 60 + 9) / 86400.0},
      {"2026/01/05 14:03:09", Kind::kNumber, "", jan5 + (14 * 3600 + 3 * 60 + 9) / 86400.0},
      {"2024/02/29 0:00:01", Kind::kNumber, "", 45351 + 1 / 86400.0},
      {"1969/12/31 23:59:59", Kind::kNumber, "", 25568 + 86399 / 86400.0},
      {std::int64_t{42}, Kind::kNumber, "", 42},
      {std::int64_t{-7}, Kind::kNumber, "", -7},
      {std::int64_t{40000}, Kind::kNumber, "", 40000},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(sheet_->PutCell(static_cast<int>(i) + 1, 1, rows[i].value), kOk) << i;
  }
  // The last of two writes to one cell wins.
  ASSERT_EQ(sheet_->PutCell(1, 2, "first"), kOk);
  ASSERT_EQ(sheet_->PutCell(1, 2, "second"), kOk);

  for (size_t i = 0; i < rows.size(); ++i) {
    CellContent cell = Cell(*sheet_, static_cast<int>(i) + 1, 1);
    EXPECT_EQ(cell.kind, rows[i].kind) << "row " << i;
    if (rows[i].kind == Kind::kText) {
      EXPECT_EQ(cell.text, rows[i].text) << "row " << i;
    }
    if (rows[i].kind == Kind::kNumber) {
      EXPECT_NEAR(cell.number, rows[i].number, 1e-9) << "row " << i;
    }
  }
  EXPECT_EQ(Cell(*sheet_, 1, 2).text, "second");

  // Bytes that are not UTF-8 are refused, not mangled.
  EXPECT_EQ(sheet_->PutCell(1, 3, std::string("bad\xff\xfe")), kFailed);
  EXPECT_EQ(sheet_->PutName(std::string("bad\xff")), kFailed);
  EXPECT_EQ(Cell(*sheet_, 1, 3).kind, Kind::kEmpty);
}

// Writes are gathered; a refused write first sends everything before it.
TEST_F(CalcSheetTest, RefusedCellSendsEarlierWritesFirst) {
  std::unique_ptr<Worksheet> other;  // a second handle reads what arrived
  ASSERT_EQ(workbook_->GetActiveSheet(other), kOk);

  ASSERT_EQ(sheet_->PutCell(2, 1, "before"), kOk);
  ASSERT_EQ(sheet_->PutRangeValue("c3", std::int64_t{3}), kOk);
  EXPECT_EQ(sheet_->PutCell(1048577, 1, "past the last row"), kFailed);
  EXPECT_EQ(Cell(*other, 2, 1).text, "before");
  EXPECT_EQ(Cell(*other, 3, 3).number, 3);

  EXPECT_EQ(sheet_->PutCell(0, 1, "x"), kFailed);
  EXPECT_EQ(sheet_->PutCell(1, 0, "x"), kFailed);
  EXPECT_EQ(sheet_->PutCell(1, 16385, "x"), kFailed);
  EXPECT_EQ(sheet_->PutCell(1048576, 16384, "corner"), kOk);
  ASSERT_EQ(sheet_->Flush(), kOk);
  EXPECT_EQ(Cell(*other, 1048576, 16384).text, "corner");

  struct Address {
    const char* text;
    bool ok;
    int row, column;
  };
  const Address addresses[] = {
      {"B2", true, 2, 2},   {"d12", true, 12, 4}, {"$E$7", true, 7, 5},      {"A0", false, 0, 0},
      {"A01", false, 0, 0}, {"A1B", false, 0, 0}, {"ZZZZ1", false, 0, 0},    {" A1", false, 0, 0},
      {"", false, 0, 0},    {"1A", false, 0, 0},  {"A1048577", false, 0, 0},
  };
  for (const Address& address : addresses) {
    EXPECT_EQ(sheet_->PutRangeValue(address.text, address.text), address.ok ? kOk : kFailed)
        << "[" << address.text << "]";
  }
  for (const Address& address : addresses) {
    if (address.ok) {
      EXPECT_EQ(Cell(*other, address.row, address.column).text, address.text);
    }
  }
}

// Calc refuses some names without an error; the sheet keeps its old one.
TEST_F(CalcSheetTest, RefusedSheetNameFailsAndKeepsTheOldName) {
  std::unique_ptr<Worksheet> second;
  ASSERT_EQ(workbook_->SheetsAdd(second), kOk);
  ASSERT_EQ(second->PutCell(1, 1, "kept"), kOk);
  for (const char* refused : {"Sheet1", "SHEET1", "", "a[b", "a]b", "a*b", "a?b", "a:b", "a/b",
                              "a\\b", "'lead", "trail'"}) {
    EXPECT_EQ(second->PutName(refused), kFailed) << "[" << refused << "]";
    EXPECT_EQ(Name(*second), "Sheet2");
  }
  EXPECT_EQ(Cell(*second, 1, 1).text, "kept");
  for (const char* taken : {"フォルダ", "My Docs", "a'b", "index.htm", "=1+2"}) {
    EXPECT_EQ(second->PutName(taken), kOk) << taken;
    EXPECT_EQ(Name(*second), taken);
  }
}

// A new sheet goes into the office with the name it is given in the same
// step: a name the office refuses there leaves the name of the add.
TEST_F(CalcSheetTest, RefusedNameOfANewSheetKeepsTheAddsName) {
  int number = 2;
  for (const char* refused : {"Sheet1", "SHEET1", "", "a[b", "a:b", "a\\b", "'lead", "trail'"}) {
    std::unique_ptr<Worksheet> added;
    ASSERT_EQ(workbook_->SheetsAdd(added), kOk);
    ASSERT_EQ(added->PutColumnWidth("B:B", 50), kOk);
    ASSERT_EQ(added->PutCell(1, 1, "kept"), kOk);
    EXPECT_EQ(added->PutName(refused), kFailed) << "[" << refused << "]";
    EXPECT_EQ(Name(*added), "Sheet" + std::to_string(number++)) << "[" << refused << "]";
    EXPECT_EQ(Cell(*added, 1, 1).text, "kept");
  }
  std::unique_ptr<Worksheet> active;
  ASSERT_EQ(workbook_->GetActiveSheet(active), kOk);
  EXPECT_EQ(Name(*active), "Sheet" + std::to_string(number - 1));
}

// A folder sheet's settings and cells, the way the walk sends them.
SheetStatus FillLikeAFolder(Worksheet& sheet, const std::string& name, int files) {
  const std::pair<const char*, int> widths[] = {
      {"A:A", 12}, {"B:B", 50}, {"c:c", 15}, {"d:d", 10}, {"E:E", 15}};
  for (auto [columns, width] : widths) {
    if (SheetStatus status = sheet.PutColumnWidth(columns, width); status != kOk) return status;
  }
  for (const char* columns : {"C:C", "E:E"}) {
    if (SheetStatus status = sheet.PutNumberFormatLocal(columns, "m/d h:mm AM/PM"); status != kOk)
      return status;
  }
  if (SheetStatus status = sheet.PutCell(1, 1, "フォルダ"); status != kOk) return status;
  for (int k = 1; k <= files; ++k) {
    if (SheetStatus status = sheet.PutCell(4 + k, 3, "2026/12/20 16:43:23"); status != kOk)
      return status;
    if (SheetStatus status = sheet.PutCell(4 + k, 2, "f" + std::to_string(k)); status != kOk)
      return status;
  }
  return name.empty() ? sheet.Flush() : sheet.PutName(name);
}

// Sheets with the settings of the sheet before them are copied from a sheet
// prepared inside the run: they come out as the first one, which was set up
// on its own, with the names and the order of sheets added one by one; the
// last one is shown, the prepared sheet and the locks are gone and the sheet
// tabs shown again once the run has ended by itself (names the office
// refused on the way included), and one undo takes the run back without
// ever showing the prepared sheet.
TEST_F(CalcSheetTest, SheetsOfARunComeOutAsSheetsAddedOneByOne) {
  sheet_.reset();
  const OfficeProbe::WorkbookState before = probe_->State();
  ASSERT_EQ(before.names, (std::vector<std::string>{"Sheet1"}));
  ASSERT_TRUE(before.sheet_tabs);
  // Names a copy must not take: one another sheet has in any case of
  // ASCII or not (the office compares them in its own way), and one the
  // office never takes.
  const std::vector<std::string> wanted = {"one", "two", "ONE", "Äpfel", "äPFEL", "a:b", ""};
  const std::vector<std::string> expected = {"Sheet1", "one",    "two",    "Sheet4",
                                             "Äpfel",  "Sheet6", "Sheet7", "Sheet8"};
  int seen_open = 0;
  for (const std::string& name : wanted) {
    std::unique_ptr<Worksheet> added;
    ASSERT_EQ(workbook_->SheetsAdd(added), kOk);
    const SheetStatus status = FillLikeAFolder(*added, name, 3);
    EXPECT_EQ(status, name == "ONE" || name == "äPFEL" || name == "a:b" ? kFailed : kOk) << name;
    // Hidden while a run holds its locks. A run lasts a while and then ends
    // at a send, so on a slow machine one may have ended by now: the tabs
    // are then shown, and the next send opens a run again.
    // The run may also end by itself while the probe reads: the tabs read
    // count only when the locks were held before and after them (no new run
    // opens meanwhile, since only this thread sends).
    const OfficeProbe::WorkbookState during = probe_->State(false);
    const bool still_open = probe_->State(false).controllers_locked;
    if (during.controllers_locked && still_open) {
      EXPECT_FALSE(during.sheet_tabs) << name;
      ++seen_open;
    }
    EXPECT_EQ(Cell(*added, 5, 3).text, "12/20 4:43 PM") << name;
  }
  EXPECT_GT(seen_open, 0);
  // The run ends by itself when no send comes for a while.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const OfficeProbe::WorkbookState after = probe_->State(false);
  EXPECT_EQ(after.names, expected);
  EXPECT_EQ(after.active, "Sheet8");
  EXPECT_FALSE(after.controllers_locked);
  EXPECT_FALSE(after.action_locked);
  EXPECT_TRUE(after.sheet_tabs);
  for (size_t i = 1; i < expected.size(); ++i) {
    for (int column = 1; column <= 7; ++column) {
      EXPECT_EQ(probe_->ColumnWidth(expected[i], column), probe_->ColumnWidth("one", column))
          << expected[i] << " column " << column;
    }
  }
  EXPECT_EQ(probe_->ColumnWidth("two", 2), 9393);

  EXPECT_EQ(after.undo_title, "シートの出力");
  auto no_prepared_sheet = [](const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      if (name.rfind("velmora-template", 0) == 0) return false;
    }
    return true;
  };
  for (int step = 0; step < 20 && probe_->State().names != before.names; ++step) {
    ASSERT_TRUE(probe_->UndoOrRedo(true));
    EXPECT_TRUE(no_prepared_sheet(probe_->State().names));
  }
  EXPECT_EQ(probe_->State().names, before.names);
  for (int step = 0; step < 20 && probe_->State().names != expected; ++step) {
    ASSERT_TRUE(probe_->UndoOrRedo(false));
    EXPECT_TRUE(no_prepared_sheet(probe_->State().names));
  }
  EXPECT_EQ(probe_->State().names, expected);
  EXPECT_EQ(probe_->ColumnWidth("Sheet8", 2), 9393);
}

// A sheet asked for while a run held its prepared sheet, and sent after that
// run ended: the prepared sheet is not counted for the sheet's number.
TEST_F(CalcSheetTest, PreparedSheetOfAnEndedRunIsNotCountedAtTheAdd) {
  ASSERT_EQ(sheet_->PutCell(1, 1, "first"), kOk);  // the sheets' size known
  ASSERT_EQ(sheet_->Flush(), kOk);
  sheet_.reset();
  for (const char* name : {"one", "two"}) {
    std::unique_ptr<Worksheet> added;
    ASSERT_EQ(workbook_->SheetsAdd(added), kOk);
    ASSERT_EQ(FillLikeAFolder(*added, name, 2), kOk);
  }
  std::unique_ptr<Worksheet> late;
  ASSERT_EQ(workbook_->SheetsAdd(late), kOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(FillLikeAFolder(*late, "ONE", 2), kFailed);
  EXPECT_EQ(Name(*late), "Sheet4");
  EXPECT_EQ(probe_->SheetNames(), (std::vector<std::string>{"Sheet1", "one", "two", "Sheet4"}));
}

// Sheet tabs the user hid stay hidden: a run shows again only what it hid.
TEST_F(CalcSheetTest, SheetTabsTheUserHidStayHidden) {
  sheet_.reset();
  probe_->ShowSheetTabs(false);
  for (const char* name : {"one", "two", "three"}) {
    std::unique_ptr<Worksheet> added;
    ASSERT_EQ(workbook_->SheetsAdd(added), kOk);
    ASSERT_EQ(FillLikeAFolder(*added, name, 2), kOk);
  }
  const OfficeProbe::WorkbookState state = probe_->State();
  EXPECT_EQ(state.names, (std::vector<std::string>{"Sheet1", "one", "two", "three"}));
  EXPECT_EQ(state.active, "three");
  EXPECT_FALSE(state.sheet_tabs);
}

// A signal while a run is open ends the program only once the run has
// given everything back: no prepared sheet left, the locks gone, the sheet
// tabs shown again, the last sheet shown. A program that stalls in the middle of a sheet does not
// keep the office locked meanwhile.
TEST_F(CalcSheetTest, SignalOrStallLeavesNothingOfTheRunBehind) {
  sheet_.reset();
  workbook_.reset();
  struct Case {
    const char* mode;
    int signal;
  };
  for (const Case& run : {Case{"stall", SIGTERM}, Case{"busy", SIGTERM}, Case{"busy", SIGINT}}) {
    SCOPED_TRACE(std::string(run.mode) + " " + std::to_string(run.signal));
    probe_->CloseAllDocuments();
    probe_->OpenWorkbook();
    const StartedProgram started =
        StartUntilFirstLine({VELMORA_SHEET_RUN_CHILD, TestOffice()->pipe_name(), run.mode});
    const pid_t child = started.pid;
    ASSERT_GE(child, 0);
    ASSERT_EQ(started.first_line, "ready");
    std::vector<std::string> stalled = {"Sheet1", "s1", "s2", "s3", "s4", "s5"};
    if (std::string(run.mode) == "stall") {
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      const OfficeProbe::WorkbookState state = probe_->State(false);
      EXPECT_EQ(state.names, stalled);
      EXPECT_EQ(state.active, "s5");
      EXPECT_FALSE(state.controllers_locked);
      EXPECT_FALSE(state.action_locked);
      EXPECT_TRUE(state.sheet_tabs);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    kill(child, run.signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == run.signal) << status;
    const OfficeProbe::WorkbookState state = probe_->State(false);
    ASSERT_GE(state.names.size(), 6u);
    for (size_t i = 1; i < state.names.size(); ++i) {
      EXPECT_EQ(state.names[i], "s" + std::to_string(i));
    }
    EXPECT_EQ(state.active, state.names.back());
    EXPECT_FALSE(state.controllers_locked);
    EXPECT_FALSE(state.action_locked);
    EXPECT_TRUE(state.sheet_tabs);
  }
}

// More rows than a 16-bit count holds, written in the folder sheet's order.
TEST_F(CalcSheetTest, FortyThousandRowsAllArrive) {
  constexpr int kFiles = 40000;
  ASSERT_EQ(sheet_->PutCell(1, 1, "フォルダ"), kOk);
  for (int k = 1; k <= kFiles; ++k) {
    const int row = 4 + k;
    ASSERT_EQ(sheet_->PutCell(row, 3, "2026/01/05 4:03:09"), kOk);
    ASSERT_EQ(sheet_->PutCell(row, 4, std::to_string(k * 10)), kOk);
    ASSERT_EQ(sheet_->PutCell(row, 5, "2025/12/31"), kOk);
    ASSERT_EQ(sheet_->PutCell(row, 6, std::int64_t{k % 400}), kOk);
    ASSERT_EQ(sheet_->PutCell(row, 1, std::int64_t{k}), kOk);
    ASSERT_EQ(sheet_->PutCell(row, 2, "f" + std::to_string(k) + ".htm"), kOk);
  }
  ASSERT_EQ(sheet_->PutCell(kFiles + 6, 1, "サブフォルダ"), kOk);
  ASSERT_EQ(sheet_->Flush(), kOk);

  EXPECT_EQ(Cell(*sheet_, 1, 1).text, "フォルダ");
  for (int k : {1, 2, 32767, 32768, 32769, 39999, kFiles}) {
    const int row = 4 + k;
    EXPECT_EQ(Cell(*sheet_, row, 1).number, k);
    EXPECT_EQ(Cell(*sheet_, row, 2).text, "f" + std::to_string(k) + ".htm");
    EXPECT_NEAR(Cell(*sheet_, row, 3).number, 46027 + 14589 / 86400.0, 1e-9);
    EXPECT_EQ(Cell(*sheet_, row, 4).number, k * 10);
    EXPECT_EQ(Cell(*sheet_, row, 5).number, 46022);
    EXPECT_EQ(Cell(*sheet_, row, 6).number, k % 400);
  }
  EXPECT_EQ(Cell(*sheet_, kFiles + 5, 1).kind, Kind::kEmpty);
  EXPECT_EQ(Cell(*sheet_, kFiles + 6, 1).text, "サブフォルダ");
  EXPECT_EQ(Cell(*sheet_, 4, 1).kind, Kind::kEmpty);
}

}  // namespace
}  // namespace velmora::testing
