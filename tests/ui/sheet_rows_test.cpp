// The sheet rows of the toolbar on a real headless LibreOffice Calc: the
// folder sheet of the current folder (row 1) and one sheet per folder of the
// tree (row 0), read back from the office.
#include <QTest>
#include <cstdlib>

#include "platform/calc/calc_spreadsheet.h"
#include "platform/calc/own_office.h"
#include "ui/app_setup.h"
#include "ui/calc_sheet_commands.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace velmora;
using namespace velmora::testing;

class SheetRowsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempTree> office_dir_;
  std::unique_ptr<OwnOffice> office_;

  // The active sheet of the office's active workbook.
  std::unique_ptr<Worksheet> ActiveSheet(CalcSpreadsheet& calc) {
    std::unique_ptr<SpreadsheetApplication> app;
    std::unique_ptr<Workbook> book;
    std::unique_ptr<Worksheet> sheet;
    if (calc.Attach(app) != SheetStatus::kOk) return nullptr;
    if (app->GetActiveWorkbook(book) != SheetStatus::kOk || !book) return nullptr;
    if (book->GetActiveSheet(sheet) != SheetStatus::kOk) return nullptr;
    return sheet;
  }
  static std::string Cell(Worksheet& sheet, int row, int column) {
    CellContent content;
    if (sheet.GetCell(row, column, content) != SheetStatus::kOk) return "(failed)";
    return content.text;
  }

 private slots:
  void initTestCase() {
    office_dir_ = std::make_unique<TempTree>();
    QCOMPARE(OwnOffice::Start(office_dir_->root(), office_), SheetStatus::kOk);
    // The window finds the office on this pipe, as a user's would be found.
    setenv("VELMORA_PIPE", office_->pipe_name().c_str(), 1);
  }

  void cleanupTestCase() {
    if (office_) office_->ShutDown();
    office_.reset();
    unsetenv("VELMORA_PIPE");
  }

  void FolderAndTreeSheetsAppearInTheOffice() {
    WindowRig rig;
    rig.File("Data/a.htm", 1, "aaa");
    rig.File("Data/b.htm", 2, "bb");
    rig.File("Data/Sub/c.htm", 3, "c");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("Data") + "\n");
    CalcSheetCommands commands(rig.messages);
    rig.real_sheets = &commands;
    rig.Start();

    rig.toolbar().zToolButton[1]->click();
    QVERIFY2(rig.messages.texts.empty(),
             rig.messages.texts.empty() ? "" : rig.messages.texts[0].c_str());
    CalcSpreadsheet calc(office_->LayerOptions());
    std::unique_ptr<Worksheet> sheet = ActiveSheet(calc);
    QVERIFY(sheet);
    std::string name;
    QCOMPARE(sheet->GetName(name), SheetStatus::kOk);
    QCOMPARE(name, std::string("Data"));
    QCOMPARE(Cell(*sheet, 1, 1), std::string("フォルダ"));
    QCOMPARE(Cell(*sheet, 1, 2), rig.tree.Path("Data"));
    QCOMPARE(Cell(*sheet, 2, 2), std::string("2"));
    QCOMPARE(Cell(*sheet, 5, 2), std::string("a.htm"));
    QCOMPARE(Cell(*sheet, 6, 2), std::string("b.htm"));
    QCOMPARE(Cell(*sheet, 8, 1), std::string("サブフォルダ"));
    QCOMPARE(Cell(*sheet, 8, 2), rig.tree.Path("Data/Sub"));

    // The tree: a sheet for Data, then one for Sub, the last one active.
    rig.toolbar().zToolButton[0]->click();
    QVERIFY(rig.messages.texts.empty());
    sheet = ActiveSheet(calc);
    QVERIFY(sheet);
    QCOMPARE(sheet->GetName(name), SheetStatus::kOk);
    QCOMPARE(name, std::string("Sub"));
    QCOMPARE(Cell(*sheet, 5, 2), std::string("c.htm"));
    QVERIFY(!rig.Command3Shown());
  }
};

VELMORA_UI_TEST_MAIN(SheetRowsTest)
#include "sheet_rows_test.moc"
