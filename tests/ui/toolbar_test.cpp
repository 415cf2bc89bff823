// The toolbar dispatch: every row inside its command frame, the Cancel
// button and the Esc key, a cancel taken at a walk's yield, clicks that come
// while a command runs, and closing the window in the middle of a walk.
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "copy/copy_tools.h"
#include "core/command_frame.h"
#include "output/html_page.h"
#include "ui/commands/toolbar_dispatch.h"
#include "ui/widgets/app_setup.h"
#include "ui/widgets/dir_list_model.h"
#include "ui/widgets/tab_strip.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Watches the walk's yields: whether the Cancel button shows at each, and
// lets a test act at the nth one (1-based).
struct YieldProbe {
  // One entry per yield, so its size is the number of yields so far. Tests compare that size to
  // prove where a walk stopped.
  std::vector<bool> shown;
  // Called after the entry is pushed, so the first yield passes 1. An empty function means nothing
  // is done, and a test may set or reset it between commands.
  std::function<void(int)> at;

  // Wraps the session's yield instead of replacing it: the probe records, then the test acts, then
  // the earlier yield still runs. An action at yield n therefore happens before whatever that
  // yield does. The lambda holds the probe and the rig by reference, so both must stay in place
  // for as long as a walk can yield.
  void Attach(WindowRig& rig) {
    Session& session = rig.form().session();
    std::function<void()> inner = session.yield;
    session.yield = [this, &rig, inner] {
      shown.push_back(rig.Command3Shown());
      if (at) at(static_cast<int>(shown.size()));
      inner();
    };
  }
  // True for an empty vector as well, so callers also check that shown is not empty. Otherwise a
  // walk that never yielded would pass.
  bool AllShown() const {
    return std::all_of(shown.begin(), shown.end(), [](bool b) { return b; });
  }
};

// root: a.htm b.txt, s1/c.htm, s1/deep/d.htm, s2/page.htm with its
// companion folder s2/page.files/img.png.
void MakeTree(WindowRig& rig) {
  // Six files in five folders. The counts of 6 list entries and 5 sheet calls in the tests below
  // come from here, so a file or folder added to this tree changes them.
  rig.File("root/a.htm");
  rig.File("root/b.txt");
  rig.File("root/s1/c.htm");
  rig.File("root/s1/deep/d.htm");
  rig.File("root/s2/page.htm", 0, "<html>page</html>");
  rig.File("root/s2/page.files/img.png", 0, "png");
  rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("root") + "\n");
}

// Reads the form's list itself and not the list widget, so it also works while the list page is
// hidden, as after the copy rows.
std::vector<std::string> ListEntries(TabForm& form) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < form.all_files().Count(); ++i)
    entries.push_back(form.all_files().Entry(i));
  return entries;
}

// Builds the text expected of a list entry: the full folder path, three spaces, then the bare file
// name. For root and a.htm that is the path of root followed by "   a.htm".
std::string Entry(WindowRig& rig, const std::string& folder, const std::string& name) {
  return rig.tree.Path(folder) + "   " + name;
}

// Gives paths relative to the folder, so a file in a subfolder reads as "page.files/img.png". Only
// regular files count; an empty folder leaves no trace. The names are sorted because directory
// iteration has no fixed order.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      names.push_back(std::filesystem::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Each slot builds its own WindowRig and tree, so the tests don't depend on one another. A slot
// ending in _data fills the table that QFETCH reads in the slot of the same name, which then runs
// once per row.
class ToolbarTest : public QObject {
  Q_OBJECT

 private slots:
  void ToolbarButtonsAndTooltips() {
    WindowRig rig;
    rig.Start();
    Toolbar& bar = rig.toolbar();
    const char* tips[] = {
        "エクセルへ出力（含むサブフォルダ）", "エクセルへ出力（サブフォルダなし）",
        "HTMLへ出力（含むサブフォルダ）",     "HTMLへ出力（サブフォルダなし）",
        "テキスト出力（含むサブフォルダ）",   "リストへ出力（含むサブフォルダ）",
        "リストへ出力（含むサブフォルダ）",   "リストへ出力（含むサブフォルダ）"};
    for (int i = 0; i < 8; ++i) QCOMPARE(bar.zToolButton[i]->toolTip(), QString::fromUtf8(tips[i]));
    // Left to right: Command4, Command2, then buttons 4, 0, 1, 2, 3.
    QList<QWidget*> order = {bar.Command4,       bar.Command2,       bar.zToolButton[4],
                             bar.zToolButton[0], bar.zToolButton[1], bar.zToolButton[2],
                             bar.zToolButton[3]};
    // Strictly increasing x proves the order from left to right. Buttons 5, 6 and 7 are not part
    // of this check.
    for (int i = 1; i < order.size(); ++i) QVERIFY(order[i - 1]->x() < order[i]->x());
    QVERIFY(!bar.zToolButton[0]->icon().isNull());
    QCOMPARE(bar.zToolButton[5]->text(), QStringLiteral("エクセル出力"));
    QCOMPARE(bar.zToolButton[6]->text(), QStringLiteral("コピー"));
    QCOMPARE(bar.Command3->text(), QStringLiteral("キャンセル"));
    // The bar lies along the bottom, below the tab strip.
    QCOMPARE(bar.geometry().bottom(), rig.form().height() - 1);
    QVERIFY(bar.y() >= rig.form().tab_strip()->geometry().bottom());
  }

  void WalkingRowsShowCancelOnlyAroundTheirWalk_data() {
    QTest::addColumn<int>("row");
    QTest::newRow("0 sheets of the tree") << 0;
    QTest::newRow("2 page of the tree") << 2;
    QTest::newRow("4 list of the tree") << 4;
  }
  void WalkingRowsShowCancelOnlyAroundTheirWalk() {
    QFETCH(int, row);
    WindowRig rig;
    MakeTree(rig);
    rig.Start();
    YieldProbe probe;
    probe.Attach(rig);
    // The click runs the whole command, walk included, before it returns, so the results can be
    // checked straight away.
    rig.toolbar().zToolButton[row]->click();

    QVERIFY(!probe.shown.empty());
    QVERIFY(probe.AllShown());
    QVERIFY(!rig.Command3Shown());
    QVERIFY(!rig.form().session().frame.Command3IsCancel());
    // The walk goes through the subfolders, yet the folder shown to the user must still be root
    // when it ends.
    QCOMPARE(rig.form().session().view.Dir1Path(), rig.tree.Path("root"));
    QVERIFY(rig.messages.texts.empty());
    TabForm& form = rig.form();
    if (row == 0) {
      // One call per folder, a parent before its children and each branch finished before the
      // next: s1/deep comes before s2. The companion folder is walked like any other.
      std::vector<std::string> walked;
      for (const char* f : {"root", "root/s1", "root/s1/deep", "root/s2", "root/s2/page.files"})
        walked.push_back("walk:" + rig.tree.Path(f));
      QCOMPARE(rig.sheets.calls, walked);
      QVERIFY(form.page(0)->isVisibleTo(&form));
    } else if (row == 2) {
      // The page covers the tree; the shown page does not change.
      std::string page = ReadBytes(rig.PageFile());
      // One file from the top, one from the deepest level and one from the companion folder stand
      // for the whole tree.
      for (const char* f : {"root/a.htm", "root/s1/deep/d.htm", "root/s2/page.files/img.png"})
        QVERIFY(page.find(rig.tree.Path(f)) != std::string::npos);
      QVERIFY(form.page(0)->isVisibleTo(&form));
    } else {
      QCOMPARE(ListEntries(form).size(), std::size_t(6));
      QCOMPARE(ListEntries(form).front(), Entry(rig, "root", "a.htm"));
      QVERIFY(form.page(1)->isVisibleTo(&form));
      // The list page comes to the front while the strip's current index stays 0, so tests must
      // ask the page's visibility, not the tab index, to learn what is shown.
      QCOMPARE(form.tab_strip()->tabs()->currentIndex(), 0);
      QCOMPARE(rig.form().list_page()->AllFileList->model()->rowCount(), 6);
    }
  }

  void TreePageMarksTheViewersTabUntilItIsOpened() {
    WindowRig rig;
    MakeTree(rig);
    rig.Start();
    TabForm& form = rig.form();
    TabStrip& strip = *form.tab_strip();
    QTabBar* tabs = strip.tabs();
    // Clicks the middle of the tab with the mouse, so the strip reacts as it would to a user and
    // not to an index set by code.
    auto open_tab = [&](int index) {
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    };
    QVERIFY(!strip.Marked(2));
    // From the folder page: the page goes to the viewer, the folder page
    // stays, and the viewer's tab carries the mark, its tip and its colour.
    rig.toolbar().zToolButton[2]->click();
    QVERIFY(form.page(0)->isVisibleTo(&form));
    QVERIFY(strip.Marked(2));
    QCOMPARE(tabs->tabToolTip(2), QString::fromUtf8(TabStrip::kNewPageTip));
    // The colour is compared with that of an unmarked tab, so the test does not depend on a
    // particular colour.
    QVERIFY(tabs->tabTextColor(2) != tabs->tabTextColor(0));
    QCOMPARE(tabs->tabText(2), QStringLiteral("ＨＴＭＬ一覧"));
    QVERIFY(!strip.Marked(0) && !strip.Marked(1));
    // Another page opened first keeps the mark; the viewer's tab takes it.
    open_tab(1);
    QVERIFY(strip.Marked(2));
    open_tab(2);
    QVERIFY(form.page(2)->isVisibleTo(&form));
    QVERIFY(!strip.Marked(2));
    QVERIFY(tabs->tabToolTip(2).isEmpty());
    // With the viewer in front the new page is in sight: no mark.
    rig.toolbar().zToolButton[2]->click();
    QVERIFY(!strip.Marked(2));
    // The one-folder page shows the viewer itself, which clears a mark.
    open_tab(0);
    // Sets the mark again from the folder page. Without it, the check after the one-folder page
    // would pass with nothing to clear.
    rig.toolbar().zToolButton[2]->click();
    QVERIFY(strip.Marked(2));
    rig.toolbar().zToolButton[3]->click();
    QVERIFY(form.page(2)->isVisibleTo(&form));
    QVERIFY(!strip.Marked(2));
    QVERIFY(rig.messages.texts.empty());
  }

  void RowsWithoutAWalkNeverYield_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("call");
    QTest::newRow("1 folder sheet") << 1 << "folder:";
    QTest::newRow("5 list sheet") << 5 << "list:";
  }
  void RowsWithoutAWalkNeverYield() {
    QFETCH(int, row);
    QFETCH(QString, call);
    WindowRig rig;
    MakeTree(rig);
    rig.Start();
    YieldProbe probe;
    probe.Attach(rig);
    std::vector<bool> shown_in_call;
    // With no yield to sample at, the Cancel button is observed from inside the sheet call itself.
    rig.sheets.on_call = [&] { shown_in_call.push_back(rig.Command3Shown()); };
    rig.toolbar().zToolButton[row]->click();
    QVERIFY(probe.shown.empty());
    // Exactly one true: a single call was made, and Cancel was showing during it.
    QCOMPARE(shown_in_call, std::vector<bool>({true}));
    QCOMPARE(rig.sheets.calls.size(), std::size_t(1));
    QVERIFY(QString::fromStdString(rig.sheets.calls[0]).startsWith(call));
    QVERIFY(!rig.Command3Shown());
  }

  void FolderPageRowShowsItsFailureAndGoesOn() {
    WindowRig rig;
    MakeTree(rig);
    rig.Start();
    rig.tree.MakeFile("pages", "not a folder");  // the page file cannot be made
    YieldProbe probe;
    probe.Attach(rig);
    std::vector<bool> shown_in_message;
    // Records whether the message comes up while the command frame is still open. Here it does,
    // unlike the closing message of the copy rows.
    rig.messages.on_show = [&](const std::string&) {
      shown_in_message.push_back(rig.Command3Shown());
    };
    rig.toolbar().zToolButton[3]->click();
    QVERIFY(probe.shown.empty());
    QCOMPARE(rig.messages.texts.size(), std::size_t(1));
    // The failure text only has to start with the fixed message; more may follow it.
    QVERIFY(rig.messages.texts[0].rfind(kPageFailMessage, 0) == 0);
    QCOMPARE(shown_in_message, std::vector<bool>({true}));
    QVERIFY(rig.form().page(2)->isVisibleTo(&rig.form()));
    QVERIFY(!rig.Command3Shown());
  }

  void CopyRowsPickThenWalkThenCopyWithCancelHidden_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("copied");
    QTest::newRow("6 every listed file")
        << 6 << QStringList({"a.htm", "b.txt", "c.htm", "d.htm", "img.png", "page.htm"});
    // The list must be in sorted order to match FilesIn: "page.files/img.png" comes before
    // "page.htm" because f sorts before h. Row 6 puts img.png directly in the destination, while
    // this row keeps its folder.
    QTest::newRow("7 pages with their companion folders")
        << 7 << QStringList({"a.htm", "b.txt", "c.htm", "d.htm", "page.files/img.png", "page.htm"});
  }
  void CopyRowsPickThenWalkThenCopyWithCancelHidden() {
    QFETCH(int, row);
    QFETCH(QStringList, copied);
    WindowRig rig;
    MakeTree(rig);
    // The destination lies beside root, not inside it, so the walk does not collect it and the
    // list stays at six entries.
    std::string dest = rig.tree.MakeFolder("dest");
    rig.Start();
    YieldProbe probe;
    probe.Attach(rig);
    bool shown_at_pick = false;
    // The picker opens inside the command frame, so Cancel already shows while the user chooses a
    // folder.
    rig.picker.on_browse = [&] { shown_at_pick = rig.Command3Shown(); };
    rig.picker.answers = {dest};
    std::vector<bool> shown_in_message;
    rig.messages.on_show = [&](const std::string&) {
      shown_in_message.push_back(rig.Command3Shown());
    };

    rig.toolbar().zToolButton[row]->click();
    QVERIFY(shown_at_pick);
    QVERIFY(!probe.shown.empty() && probe.AllShown());
    QCOMPARE(rig.messages.texts, std::vector<std::string>({kCopyDoneMessage}));
    // By the time the closing message appears Cancel is hidden again, although it showed at every
    // yield of the walk.
    QCOMPARE(shown_in_message, std::vector<bool>({false}));
    QStringList got;
    for (const std::string& name : FilesIn(dest)) got << QString::fromStdString(name);
    QCOMPARE(got, copied);
    QCOMPARE(ListEntries(rig.form()).size(), std::size_t(6));
    // The copy commands do not show the list page.
    QVERIFY(rig.form().page(0)->isVisibleTo(&rig.form()));
    QVERIFY(!rig.Command3Shown());
  }

  void CancelledPickerEndsACopyRowAtOnce() {
    WindowRig rig;
    MakeTree(rig);
    rig.Start();
    YieldProbe probe;
    probe.Attach(rig);
    // The picker has been given no answers, which counts as cancelling it. Both rows must then
    // stop before the walk, leaving the list empty and showing no message.
    for (int row : {6, 7}) {
      rig.toolbar().zToolButton[row]->click();
      QVERIFY(!rig.Command3Shown());
    }
    QCOMPARE(rig.picker.calls, 2);
    QVERIFY(probe.shown.empty());
    QVERIFY(rig.messages.texts.empty());
    QCOMPARE(rig.form().all_files().Count(), std::size_t(0));
  }

  void IndexOutsideTheTableRunsOnlyTheFrame() {
    WindowRig rig;
    rig.Start();
    // The values just below and just above the rows 0 to 7. No button has such an index, so the
    // dispatch function is called directly.
    for (int index : {-1, 8}) {
      zToolButtonClick(rig.form().context(), index);
      QVERIFY(!rig.Command3Shown());
      QVERIFY(!rig.form().context().command_running);
    }
    QVERIFY(rig.messages.texts.empty());
  }

  void HiddenButtonsCommand6And7() {
    WindowRig rig;
    MakeTree(rig);
    rig.Start();
    YieldProbe probe;
    probe.Attach(rig);
    // Command6: the page of the tree without the command frame.
    rig.folder().Command6->click();
    QVERIFY(!probe.shown.empty());
    // Not merely "not all shown": Cancel must be hidden at every yield, because this button walks
    // without the frame.
    QVERIFY(std::none_of(probe.shown.begin(), probe.shown.end(), [](bool b) { return b; }));
    QVERIFY(ReadBytes(rig.PageFile()).find(rig.tree.Path("root/s1/deep/d.htm")) !=
            std::string::npos);
    // Command7: the sheet walk inside the frame.
    probe.shown.clear();
    // The yields recorded for Command6 were all false, so AllShown can only hold here because the
    // record was cleared first.
    rig.folder().Command7->click();
    QVERIFY(!probe.shown.empty() && probe.AllShown());
    QCOMPARE(rig.sheets.calls.size(), std::size_t(5));
    QVERIFY(!rig.Command3Shown());
  }

  void CancelTakenAtAYield_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("by_escape");
    QTest::newRow("list walk, Cancel clicked") << 4 << false;
    QTest::newRow("list walk, Esc") << 4 << true;
    QTest::newRow("tree page walk, Cancel clicked") << 2 << false;
  }
  void CancelTakenAtAYield() {
    QFETCH(int, row);
    QFETCH(bool, by_escape);
    // Five siblings; the third has a folder of its own.
    WindowRig rig;
    for (const char* f : {"a", "b", "c", "d", "e"})
      rig.File(std::string("top/") + f + "/" + f + ".txt");
    // Gives c something below it, so the test can tell c's own file, which is kept, from its
    // subfolder, which the cancel must leave unvisited.
    rig.File("top/c/x/x.txt");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("top") + "\n");
    rig.Start();
    YieldProbe probe;
    probe.Attach(rig);
    // Yields: top, a, b, then c's (the fourth).
    probe.at = [&](int n) {
      if (n != 4) return;
      // Both ways of cancelling are sent as real input events from inside the yield, while the
      // walk is still on the call stack.
      if (by_escape)
        QTest::keyClick(&rig.form(), Qt::Key_Escape);
      else
        QTest::mouseClick(rig.toolbar().Command3, Qt::LeftButton);
    };
    rig.toolbar().zToolButton[row]->click();

    QCOMPARE(rig.messages.texts, std::vector<std::string>({std::string(kCancelMessage)}));
    // Four and no more: the walk stops at the yield where the cancel was taken, so x, d and e
    // never get one.
    QCOMPARE(probe.shown.size(), std::size_t(4));
    QCOMPARE(rig.form().session().view.Dir1Path(), rig.tree.Path("top"));
    QVERIFY(!rig.Command3Shown());
    // A cancel keeps what was gathered. The file of c is included, since c was the folder being
    // handled at the fourth yield.
    std::vector<std::string> expected = {Entry(rig, "top/a", "a.txt"), Entry(rig, "top/b", "b.txt"),
                                         Entry(rig, "top/c", "c.txt")};
    if (row == 4) {
      QCOMPARE(ListEntries(rig.form()), expected);
      QVERIFY(rig.form().page(1)->isVisibleTo(&rig.form()));
    } else {
      // The page file is written even after a cancel, holding the part of the tree walked so far:
      // c.txt is in it, x.txt and d.txt are not.
      std::string page = ReadBytes(rig.PageFile());
      QVERIFY(page.find(rig.tree.Path("top/c/c.txt")) != std::string::npos);
      QVERIFY(page.find(rig.tree.Path("top/c/x/x.txt")) == std::string::npos);
      QVERIFY(page.find(rig.tree.Path("top/d/d.txt")) == std::string::npos);
    }

    // The next command walks the whole tree again; Esc afterwards does nothing.
    probe.at = nullptr;
    rig.toolbar().zToolButton[4]->click();
    // Five siblings plus x.txt make six, which shows that the earlier cancel does not carry over
    // into the next command.
    QCOMPARE(ListEntries(rig.form()).size(), std::size_t(6));
    QTest::keyClick(&rig.form(), Qt::Key_Escape);
    // Still only the message of the first cancel. Esc with no command running must neither show
    // another nor leave the flag set for the next walk.
    QCOMPARE(rig.messages.texts.size(), std::size_t(1));
    QVERIFY(!rig.form().session().frame.gblnCancelFlag);
  }

  // Acts at the second yield of a list walk. Anything that would start a command or change the
  // folder must be dropped, while saving the list and switching tabs must still work.
  void ClicksDuringACommandAreIgnoredOthersStayLive() {
    WindowRig rig;
    MakeTree(rig);
    std::string saved = rig.tree.Path("saved.txt");
    rig.dialog.answers = {saved};
    rig.Start();
    TabForm& form = rig.form();
    int about = 0;
    form.context().show_about = [&] { ++about; };
    auto* dir1 = static_cast<Dir1Model*>(rig.folder().Dir1->model());
    YieldProbe probe;
    probe.Attach(rig);
    probe.at = [&](int n) {
      if (n != 2) return;
      for (int i : {0, 1, 3, 5}) rig.toolbar().zToolButton[i]->click();
      rig.toolbar().Command4->click();
      rig.folder().Command1->click();
      rig.folder().Command6->click();
      rig.folder().Command7->click();
      // Asks to open the folder one row below the current one. The request must be ignored, which
      // the check on Dir1Path confirms after the walk.
      emit rig.folder().Dir1->OpenRequested(dir1->CurrentRow() + 1);
      // Live meanwhile: saving the list so far, and the tabs.
      list_page_save_ = form.all_files().Count();
      // The number of entries is noted just before this save, so the saved file can be compared
      // with the list as it stood at that moment.
      form.list_page()->FileListBut->click();
      QTabBar* tabs = form.tab_strip()->tabs();
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
      page2_shown_mid_walk_ = form.page(2)->isVisibleTo(&form);
    };
    rig.toolbar().zToolButton[4]->click();

    // These checks run after the walk has ended, so they also show that the clicks were dropped
    // and not queued for later.
    QCOMPARE(about, 0);
    QCOMPARE(rig.picker.calls, 0);
    QVERIFY(rig.sheets.calls.empty());
    QVERIFY(!std::filesystem::exists(rig.PageFile()));
    QCOMPARE(form.session().view.Dir1Path(), rig.tree.Path("root"));
    QCOMPARE(ListEntries(form).size(), std::size_t(6));
    QVERIFY(page2_shown_mid_walk_);
    // The viewer was opened during the walk, yet the finished list command still brings the list
    // page to the front.
    QVERIFY(form.page(1)->isVisibleTo(&form));
    // The save during the walk wrote the entries gathered up to then.
    std::string bytes = ReadBytes(saved);
    // Each saved entry ends in one newline, so counting newlines counts entries.
    QCOMPARE(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')),
             list_page_save_);
    // Without this, an empty list saved as an empty file would satisfy the comparison above.
    QVERIFY(list_page_save_ > 0);
    // Once the command is over, the same clicks work.
    rig.toolbar().Command4->click();
    QCOMPARE(about, 1);
  }

  void SkippedFolderIsReportedAfterTheCommand() {
    WindowRig rig;
    MakeTree(rig);
    // A seventh file, present when the walk begins. The final count of six shows that only this
    // one was lost.
    rig.File("root/s3/gone.txt");
    rig.Start();
    YieldProbe probe;
    probe.Attach(rig);
    // The list walk has read root's subfolders at its first yield; s3 then
    // vanishes before the walk reaches it (the one-thread walk: a reader
    // thread may have read s3 ahead already).
    rig.form().session().walk.threads = 1;
    probe.at = [&](int n) {
      if (n == 1) RemoveTree(rig.tree.Path("root/s3"));
    };
    std::vector<bool> shown_in_message;
    rig.messages.on_show = [&](const std::string&) {
      shown_in_message.push_back(rig.Command3Shown());
    };
    rig.toolbar().zToolButton[4]->click();
    QCOMPARE(rig.messages.texts.size(), std::size_t(1));
    QVERIFY(rig.messages.texts[0].find(rig.tree.Path("root/s3")) != std::string::npos);
    // The report waits until the frame has closed, so Cancel is already hidden when it appears.
    QCOMPARE(shown_in_message, std::vector<bool>({false}));
    // The skips are cleared once reported, so the next command does not report them again.
    QVERIFY(rig.form().session().skips.empty());
    QCOMPARE(ListEntries(rig.form()).size(), std::size_t(6));
  }

  void ClosingDuringAWalkStopsItThenCloses() {
    WindowRig rig;
    MakeTree(rig);
    rig.Start();
    TabForm& form = rig.form();
    // Counts the Unloaded signals, to show that the delayed close happens exactly once.
    QSignalSpy unloaded(&form, &TabForm::Unloaded);
    YieldProbe probe;
    probe.Attach(rig);
    bool closed_at_once = true;
    probe.at = [&](int n) {
      // close() returns false when the window refuses the close event. The request is remembered:
      // the walk stops at this yield and the window closes after the command has ended.
      if (n == 2) closed_at_once = form.close();
    };
    rig.toolbar().zToolButton[4]->click();
    QVERIFY(!closed_at_once);
    QCOMPARE(probe.shown.size(), std::size_t(2));
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(!form.isVisible());
    // Opens the settings file anew to see what was really stored: the folder shown to the user,
    // not one the walk was passing through.
    IniSettingsStore stored(rig.SettingsPath());
    QCOMPARE(stored.Read("Path", "File").value_or(""), rig.tree.Path("root"));
  }

 private:
  // Set inside the yield action of the test on clicks during a command and checked there once the
  // click has returned.
  std::size_t list_page_save_ = 0;
  bool page2_shown_mid_walk_ = false;
};

// The moc file is included after this because the Q_OBJECT class is defined in a .cpp file; its
// generated code needs the full class definition above it.
VELMORA_UI_TEST_MAIN(ToolbarTest)
#include "toolbar_test.moc"
