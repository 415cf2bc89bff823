// The sheet rows of the toolbar on a real headless LibreOffice Calc: the
// folder sheet of the current folder (row 1) and one sheet per folder of the
// tree (row 0), read back from the office. And with no office to be had:
// the question, the save box, the workbook file written and handed to the
// desktop.
#include <sys/stat.h>

#include <QTest>
#include <cstdlib>
#include <deque>
#include <fstream>

#include "platform/spreadsheet/calc/calc_module.h"
#include "ui/widgets/app_setup.h"
#include "ui/widgets/calc_sheets_commands.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace velmora;
using namespace velmora::testing;

// Answers the questions from a queue (No when it is empty) and records
// what it was asked.
class FakeQuestionBox : public QuestionBox {
 public:
  bool Ask(const std::string& question) override {
    asked.push_back(question);
    if (answers.empty()) return false;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<bool> answers;
  std::vector<std::string> asked;
};

class SheetRowsTest : public QObject {
  Q_OBJECT

 private:
  FakeQuestionBox question_;
  std::unique_ptr<TempTree> office_dir_;
  std::unique_ptr<StartedOffice> office_;
  CalcModule* module_ = nullptr;

  // The active sheet of the office's active workbook.
  std::unique_ptr<Worksheet> ActiveSheet(Spreadsheet& calc) {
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
    std::string why;
    module_ = LoadCalcModule(why);
    QVERIFY2(module_ != nullptr, why.c_str());
    QCOMPARE(module_->StartOffice(office_dir_->root(), office_), SheetStatus::kOk);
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
    CalcSheetsCommands commands(rig.messages, rig.dialog, rig.desktop, &question_);
    rig.real_sheets = &commands;
    rig.Start();

    rig.toolbar().zToolButton[1]->click();
    QVERIFY2(rig.messages.texts.empty(),
             rig.messages.texts.empty() ? "" : rig.messages.texts[0].c_str());
    std::unique_ptr<Spreadsheet> calc = module_->NewSpreadsheet(office_->LayerOptions());
    std::unique_ptr<Worksheet> sheet = ActiveSheet(*calc);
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
    sheet = ActiveSheet(*calc);
    QVERIFY(sheet);
    QCOMPARE(sheet->GetName(name), SheetStatus::kOk);
    QCOMPARE(name, std::string("Sub"));
    QCOMPARE(Cell(*sheet, 5, 2), std::string("c.htm"));
    QVERIFY(!rig.Command3Shown());
  }

  // Options of an office that nobody runs and that may not be started.
  static CalcOptions NoOffice() {
    CalcOptions options = DefaultCalcOptions();
    options.pipe_name = "velmora-nobody-" + std::to_string(getpid());
    options.may_start_office = false;
    return options;
  }

  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void WithoutAnOfficeEachRowOffersAWorkbookFile() {
    WindowRig rig;
    rig.File("Data/a.htm", 1, "aaa");
    rig.File("Data/Sub/c.htm", 3, "c");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("Data") + "\n");
    FakeQuestionBox question;
    FakeDesktopOpener& desktop = rig.desktop;
    CalcSheetsCommands commands(rig.messages, rig.dialog, rig.desktop, &question, NoOffice());
    rig.real_sheets = &commands;
    rig.Start();

    // Row 1: yes, a name without the extension.
    question.answers = {true};
    rig.dialog.answers.push_back(rig.tree.Path("folder"));
    rig.toolbar().zToolButton[1]->click();
    QCOMPARE(question.asked.size(), size_t{1});
    QVERIFY(question.asked[0].find(kNoOfficeMessage) == 0);
    QVERIFY(question.asked[0].find(kWorkbookQuestion) != std::string::npos);
    QCOMPARE(rig.dialog.choices.back(), std::vector<DialogChoice>({{"Excel ブック", {"*.xlsx"}}}));
    const std::string folder_book = rig.tree.Path("folder.xlsx");
    QCOMPARE(desktop.opened, std::vector<std::string>({folder_book}));
    QCOMPARE(Bytes(folder_book).substr(0, 2), std::string("PK"));
    QVERIFY(rig.messages.texts.empty());

    // Row 0: the walk, then one question; both folders in the file.
    question.answers = {true};
    rig.dialog.answers.push_back(rig.tree.Path("tree.xlsx"));
    rig.toolbar().zToolButton[0]->click();
    QCOMPARE(question.asked.size(), size_t{2});
    QCOMPARE(desktop.opened.back(), rig.tree.Path("tree.xlsx"));
    const std::string tree_bytes = Bytes(rig.tree.Path("tree.xlsx"));
    QVERIFY(tree_bytes.find("xl/worksheets/sheet2.xml") != std::string::npos);
    QVERIFY(!rig.Command3Shown());

    // Row 5 onto an existing file: asked before it is replaced; no keeps it.
    std::ofstream(rig.tree.Path("list.xlsx")) << "keep";
    question.answers = {true, false};
    rig.dialog.answers.push_back(rig.tree.Path("list.xlsx"));
    rig.toolbar().zToolButton[5]->click();
    QCOMPARE(question.asked.size(), size_t{4});
    QVERIFY(question.asked[3].find(rig.tree.Path("list.xlsx")) == 0);
    QCOMPARE(Bytes(rig.tree.Path("list.xlsx")), std::string("keep"));
    QCOMPARE(desktop.opened.size(), size_t{2});

    // No to the question: no save box, nothing written, no message.
    const size_t boxes = rig.dialog.offered.size();
    question.answers = {false};
    rig.toolbar().zToolButton[1]->click();
    QCOMPARE(rig.dialog.offered.size(), boxes);
    QCOMPARE(desktop.opened.size(), size_t{2});
    QVERIFY(rig.messages.texts.empty());
  }
};

VELMORA_UI_TEST_MAIN(SheetRowsTest)
#include "sheets_rows_test.moc"
