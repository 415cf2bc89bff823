// The window as a desktop program: find in the page and the page's context
// menu on the real browser engine, what goes to the desktop's programs (a
// stand-in opener), folders dropped onto the window and named on the
// command line, the walk's count beside the Cancel button, the keys and the
// clipboard, tooltips, and long names in the all-files list.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineScript>

#include "page_script.h"
#include "support/run_program.h"
#include "ui/commands/desktop_commands.h"
#include "ui/commands/folder_commands.h"
#include "ui/commands/window_arguments.h"
#include "ui/widgets/all_file_list_model.h"
#include "ui/widgets/app_setup.h"
#include "ui/widgets/entry_delegate.h"
#include "ui/widgets/plain_tip.h"
#include "ui/widgets/web_browser.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Right-clicks at point and waits for the page's context menu.
QMenu* OpenContextMenu(QWebEngineView* view, const QPoint& at) {
  QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, at);
  for (int waited = 0; waited < 20000; waited += 20) {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) return menu;
    QTest::qWait(20);
  }
  return nullptr;
}

QAction* ActionNamed(QMenu* menu, const char* text) {
  for (QAction* action : menu->actions())
    if (action->text() == QString::fromUtf8(text)) return action;
  return nullptr;
}

void SendDrop(QWidget* window, const QPoint& at, const QString& path) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(window, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(window, &drop);
}

// Records the texts the count was drawn with.
struct PaintedTexts : QObject {
  QStringList texts;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) texts << static_cast<QLabel*>(watched)->text();
    return false;
  }
};

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void FindBarSearchesThePageAsWritten() {
    WindowRig rig;
    for (int i = 0; i < 3; ++i) rig.File("f/needle-" + std::to_string(i) + ".txt");
    rig.File("f/other.txt");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("f") + "\n");
    rig.Start();
    PageViewer* viewer = rig.form().page_viewer();
    QWebEngineView* view = viewer->WebBrowser1;
    QSignalSpy loads(view, &QWebEngineView::loadFinished);
    rig.toolbar().zToolButton[3]->click();
    QVERIFY(WaitForLoad(loads));
    std::string written = ReadBytes(rig.PageFile());
    QString html_before = RunScript(view, "document.documentElement.outerHTML").toString();

    // Ctrl+F in the page opens the bar over the bottom of the page.
    FindBar* bar = viewer->Find;
    QVERIFY(!bar->isVisible());
    // Shortcuts work in the active window (under Xvfb nothing activates it).
    QApplication::setActiveWindow(&rig.form());
    view->setFocus();
    QTest::keyClick(view->focusProxy(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->geometry().bottom(), view->geometry().bottom());
    QCOMPARE(bar->width(), view->width());
    QVERIFY(bar->Text->hasFocus());

    QSignalSpy found(bar, &FindBar::Found);
    QSignalSpy started(bar, &FindBar::SearchStarted);
    QSignalSpy stopped(bar, &FindBar::SearchStopped);
    auto count_after = [&](auto act) {
      found.clear();
      act();
      if (!found.wait(20000)) return QStringLiteral("no answer");
      return bar->Count->text();
    };
    auto texts = [](const QSignalSpy& spy) {
      QStringList out;
      for (const QList<QVariant>& call : spy) out << call.value(0).toString();
      return out;
    };
    // Typing searches once, after the pause, not once a key; until the
    // answer the bar says it is searching. The first match is marked.
    QTest::keyClicks(bar->Text, "needle");
    QCOMPARE(bar->Count->text(), QString::fromUtf8(kFindSearchingText));
    QVERIFY(bar->Searching());
    QVERIFY(found.wait(20000));
    QCOMPARE(bar->Count->text(), QStringLiteral("1/3 件"));
    QCOMPARE(texts(started), QStringList({"needle"}));
    QVERIFY(!bar->Searching());
    QCOMPARE(count_after([&] { QTest::keyClick(bar->Text, Qt::Key_Return); }),
             QStringLiteral("2/3 件"));
    QCOMPARE(count_after([&] { QTest::keyClick(bar->Text, Qt::Key_Enter); }),
             QStringLiteral("3/3 件"));
    QCOMPARE(count_after([&] { QTest::keyClick(bar->Text, Qt::Key_Return, Qt::ShiftModifier); }),
             QStringLiteral("2/3 件"));
    QCOMPARE(count_after([&] { bar->Previous->click(); }), QStringLiteral("1/3 件"));
    QCOMPARE(count_after([&] { bar->Next->click(); }), QStringLiteral("2/3 件"));
    QCOMPARE(count_after([&] { QTest::keyClicks(bar->Text, "-none"); }), QStringLiteral("0/0 件"));
    QVERIFY(stopped.isEmpty());

    // A new text while a search runs: the running one is stopped before the
    // new one starts, and only the new one's answer is shown. The new text
    // goes in right after the first search was handed to the engine, before
    // its answer can have come.
    started.clear();
    found.clear();
    QMetaObject::Connection once;
    once = connect(bar, &FindBar::SearchStarted, bar, [&] {
      QObject::disconnect(once);
      QTimer::singleShot(0, bar, [&] {
        for (int i = 0; i < 10; ++i) QTest::keyClick(bar->Text, Qt::Key_Backspace);
        QTest::keyClick(bar->Text, Qt::Key_Return);
      });
    });
    QTest::keyClicks(bar->Text, "-more");
    QVERIFY(found.wait(20000));
    QTest::qWait(300);  // an answer of the stopped search would have come by now
    QCOMPARE(found.size(), 1);
    QCOMPARE(texts(stopped), QStringList({"needle-none-more"}));
    QCOMPARE(texts(started), QStringList({"needle-none-more", "needle"}));
    QVERIFY2(bar->Count->text().endsWith("/3 件"), qPrintable(bar->Count->text()));

    // Another page shown with the bar open: the text is searched again there.
    std::string more = rig.File(
        "f/more.htm", 0, "<html><body><p>needle needle needle needle needle</p></body></html>");
    started.clear();
    found.clear();
    view->load(ViewerUrl(more));
    QVERIFY(WaitForLoad(loads));
    QTRY_COMPARE_WITH_TIMEOUT(bar->Count->text(), QStringLiteral("1/5 件"), 20000);

    // Esc closes the bar; the page and its file stay as written.
    QTest::keyClick(bar->Text, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(!bar->Searching());
    view->back();
    QVERIFY(WaitForLoad(loads));
    QCOMPARE(RunScript(view, "document.documentElement.outerHTML").toString(), html_before);
    QCOMPARE(ReadBytes(rig.PageFile()), written);
    QCOMPARE(FindCountText(2, 7, true), QString::fromUtf8("2/7 件（読み込み中）"));
  }

  void ContextMenuOpensThePageAndALinksFolderElsewhere() {
    WindowRig rig;
    std::string target = rig.File("f/sub dir/linked.txt");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("f/sub dir") + "\n");
    rig.Start();
    QWebEngineView* view = rig.form().page_viewer()->WebBrowser1;
    QSignalSpy loads(view, &QWebEngineView::loadFinished);
    rig.toolbar().zToolButton[3]->click();
    QVERIFY(WaitForLoad(loads));

    // Every entry reads in Japanese; on a link the link's own entries come
    // with the page's. What the engine would save or open in another
    // window is never offered.
    auto entries = [](QMenu* menu) {
      QStringList out;
      for (QAction* action : menu->actions())
        if (!action->isSeparator()) out << action->text();
      return out;
    };
    auto in_latin = [&](QMenu* menu) {
      QStringList latin = entries(menu).filter(QRegularExpression(QStringLiteral("[A-Za-z]")));
      return latin.join(QStringLiteral(" | "));
    };
    QMenu* menu = OpenContextMenu(view, LinkPoint(view, 0));
    QVERIFY(menu);
    QCOMPARE(in_latin(menu), QString());
    QCOMPARE(entries(menu), QStringList({"戻る", "進む", "再読み込み", "リンクのアドレスをコピー",
                                         "すべて選択", kOpenInBrowserAction, kOpenFolderAction}));
    QVERIFY(!ActionNamed(menu, "戻る")->isEnabled());  // nothing behind the first page
    QGuiApplication::clipboard()->clear();
    ActionNamed(menu, "リンクのアドレスをコピー")->trigger();
    // The window's own page is shown at its file address: its links are
    // the files' own addresses.
    QTRY_COMPARE_WITH_TIMEOUT(
        QGuiApplication::clipboard()->text(),
        QUrl::fromLocalFile(QString::fromStdString(target)).toString(QUrl::FullyEncoded), 20000);
    menu->close();
    menu = OpenContextMenu(view, LinkPoint(view, 0));
    QVERIFY(menu);
    QAction* folder = ActionNamed(menu, kOpenFolderAction);
    QVERIFY(folder);
    folder->trigger();
    menu->close();
    QCOMPARE(rig.desktop.opened, std::vector<std::string>{rig.tree.Path("f/sub dir")});

    // With a selection: copy it.
    menu = OpenContextMenu(view, QPoint(view->width() - 10, view->height() - 10));
    QVERIFY(menu);
    ActionNamed(menu, "すべて選択")->trigger();
    menu->close();
    QTRY_VERIFY_WITH_TIMEOUT(!view->selectedText().isEmpty(), 20000);
    menu = OpenContextMenu(view, LinkPoint(view, 0));
    QVERIFY(menu);
    QCOMPARE(in_latin(menu), QString());
    QGuiApplication::clipboard()->clear();
    ActionNamed(menu, "コピー")->trigger();
    menu->close();
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().contains("linked.txt"), 20000);

    // Beside the links: the page only.
    menu = OpenContextMenu(view, QPoint(view->width() - 10, view->height() - 10));
    QVERIFY(menu);
    QVERIFY(!ActionNamed(menu, kOpenFolderAction));
    ActionNamed(menu, kOpenInBrowserAction)->trigger();
    menu->close();
    QCOMPARE(rig.desktop.opened.back(), rig.PageFile());
    QVERIFY(rig.messages.texts.empty());

    // What the desktop cannot open is named.
    rig.desktop.refused = {rig.PageFile()};
    menu = OpenContextMenu(view, QPoint(view->width() - 10, view->height() - 10));
    QVERIFY(menu);
    ActionNamed(menu, kOpenInBrowserAction)->trigger();
    menu->close();
    QCOMPARE(rig.messages.texts,
             std::vector<std::string>{std::string(kOpenPageFailMessage) + "\n" + rig.PageFile()});
  }

  void DocumentTheViewerDoesNotShowGoesToTheDesktop() {
    WindowRig rig;
    std::string doc = rig.File("f/report.xlsx", 0, "PK\x03\x04 not really a workbook");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("f") + "\n");
    rig.desktop.refused = {doc};
    rig.Start();
    QWebEngineView* view = rig.form().page_viewer()->WebBrowser1;
    QSignalSpy loads(view, &QWebEngineView::loadFinished);
    rig.toolbar().zToolButton[3]->click();
    QVERIFY(WaitForLoad(loads));
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, LinkPoint(view, 0));
    QTRY_COMPARE_WITH_TIMEOUT(rig.desktop.opened.size(), std::size_t(1), 20000);
    QCOMPARE(rig.desktop.opened[0], doc);
    QCOMPARE(rig.messages.texts,
             std::vector<std::string>{std::string(kOpenFileFailMessage) + "\n" + doc});
  }

  void DroppedFolderOrFileIsShownNotOntoTheList() {
    WindowRig rig;
    std::string folder = rig.tree.MakeFolder("dropped/inner");
    std::string file = rig.File("dropped/file.txt");
    rig.Start();
    TabForm& form = rig.form();
    QPoint on_folder_page = form.page(0)->geometry().center();
    SendDrop(&form, on_folder_page, Q(folder));
    QCOMPARE(form.session().view.Dir1Path(), folder);
    QCOMPARE(rig.folder().Text1->text(), Q(folder));
    SendDrop(&form, on_folder_page, Q(file));
    QCOMPARE(form.session().view.Dir1Path(), rig.tree.Path("dropped"));

    // The page viewer leaves drops to the window.
    QWebEngineView* view = form.page_viewer()->WebBrowser1;
    QSignalSpy loads(view, &QWebEngineView::loadFinished);
    view->setHtml(QStringLiteral("<html><body>x</body></html>"));
    QVERIFY(WaitForLoad(loads));
    QVERIFY(view->focusProxy());
    QVERIFY(!view->focusProxy()->acceptDrops());
    form.ShowTabFrame(2);
    SendDrop(view->focusProxy(), view->focusProxy()->rect().center(), Q(folder));
    QCOMPARE(form.session().view.Dir1Path(), folder);
    SendDrop(&form, on_folder_page, Q(file));
    // Onto the all-files list nothing is taken.
    form.ShowTabFrame(1);
    QListView* list = form.list_page()->AllFileList;
    SendDrop(&form, list->mapTo(&form, list->rect().center()), Q(folder));
    QCOMPARE(form.session().view.Dir1Path(), rig.tree.Path("dropped"));
    QVERIFY(rig.messages.texts.empty());
  }

  void FolderFromTheCommandLine() {
    // Shown instead of the stored folder, and saved on closing.
    {
      WindowRig rig;
      std::string given = rig.tree.MakeFolder("given");
      rig.File("given/a.txt");
      rig.WriteSettings("[Path]\nFile=" + rig.tree.MakeFolder("stored") + "\n");
      rig.start_folder = given;
      rig.Start();
      QCOMPARE(rig.form().session().view.Dir1Path(), given);
      QCOMPARE(WindowRig::Rows(rig.folder().File1), QStringList({"a.txt"}));
      QVERIFY(rig.messages.texts.empty());
      QVERIFY(rig.form().close());
      QCOMPARE(IniSettingsStore(rig.SettingsPath()).Read("Path", "File").value_or(""), given);
    }
    // One that cannot be shown: the stored folder, said once.
    {
      WindowRig rig;
      std::string stored = rig.tree.MakeFolder("stored");
      rig.WriteSettings("[Path]\nFile=" + stored + "\n");
      rig.start_folder = rig.tree.Path("missing");
      rig.Start();
      QCOMPARE(rig.form().session().view.Dir1Path(), stored);
      QCOMPARE(rig.messages.texts.size(), std::size_t(1));
      QVERIFY(rig.messages.texts[0].find(kOpenFolderFailMessage) != std::string::npos);
      QVERIFY(rig.messages.texts[0].find(rig.tree.Path("missing")) != std::string::npos);
    }
  }

  void ProgramPrintsHelpAndVersionAndRefusesOtherArguments() {
    struct Case {
      std::vector<std::string> args;
      int status;
      std::string out;
      bool err;
    };
    const Case cases[] = {
        {{"--help"}, 0, WindowHelpText(), false},
        {{"--version"}, 0, WindowVersionText(), false},
        {{"-V"}, 0, WindowVersionText(), false},
        {{"--bogus"}, 2, "", true},
        {{"a", "b"}, 2, "", true},
    };
    for (const Case& c : cases) {
      ProgramCall call;
      call.argv = {VELMORA_PROGRAM};
      call.argv.insert(call.argv.end(), c.args.begin(), c.args.end());
      // No display: none is needed for any of these.
      call.env = {{"QT_QPA_PLATFORM", "none-at-all"}, {"DISPLAY", ""}};
      ProgramRun run = RunProgram(call);
      QCOMPARE(run.status, c.status);
      QCOMPARE(run.out, c.out);
      QCOMPARE(!run.err.empty(), c.err);
    }
  }

  void ProgramWithoutADisplaySaysSoInOneLine() {
    ProgramCall call;
    call.argv = {VELMORA_PROGRAM};
    call.env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    ProgramRun run = RunProgram(call);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, std::string());
    QCOMPARE(run.err, MissingDisplayText(nullptr, nullptr, nullptr));
    QVERIFY(run.err.find("velmora-cli") != std::string::npos);
    QCOMPARE(MissingDisplayText(":0", nullptr, nullptr), std::string());
    QCOMPARE(MissingDisplayText("", "wayland-0", ""), std::string());
    QCOMPARE(MissingDisplayText(nullptr, nullptr, "offscreen"), std::string());
  }

  void CountBesideCancelWhileAWalkRuns() {
    WindowRig rig;
    rig.File("root/a.txt");
    rig.File("root/s1/b.txt");
    rig.File("root/s1/deep/c.txt");
    for (int i = 0; i < 600; ++i) rig.File("root/s2/big" + std::to_string(i));
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("root") + "\n");
    rig.progress_interval_ms = 0;  // every change is drawn
    rig.Start();
    Toolbar& bar = rig.toolbar();
    QVERIFY(!bar.Progress->isVisible());
    // Beside the Cancel button, the two across the row of command buttons.
    QCOMPARE(bar.Progress->geometry().right() < bar.Command3->geometry().left(), true);
    QCOMPARE(bar.Progress->geometry().top(), bar.Command3->geometry().top());

    PaintedTexts painted;
    bar.Progress->installEventFilter(&painted);
    QStringList at_yields;
    Session& session = rig.form().session();
    std::function<void()> inner = session.yield;
    session.yield = [&] {
      at_yields << (bar.Progress->isVisible() ? bar.Progress->text() : QStringLiteral("hidden"));
      inner();
    };
    bar.zToolButton[4]->click();
    QVERIFY(!bar.Progress->isVisible());
    // At each yield (after entering a folder) the count of what came before.
    QCOMPARE(at_yields, QStringList({"1 フォルダ　0 件", "2 フォルダ　1 件", "3 フォルダ　2 件",
                                     "4 フォルダ　3 件"}));
    // Inside the big folder the count was drawn as its files were listed.
    QVERIFY2(painted.texts.contains(QStringLiteral("4 フォルダ　256 件")),
             qPrintable(painted.texts.join(" | ")));

    // The sheet walk counts sheets.
    at_yields.clear();
    bar.zToolButton[0]->click();
    QCOMPARE(at_yields.last(), QStringLiteral("4 フォルダ　3 シート"));

    // The cancel message has the count beside it.
    QString during_message;
    rig.messages.on_show = [&](const std::string&) {
      during_message = bar.Progress->isVisible() ? bar.Progress->text() : QStringLiteral("hidden");
    };
    session.yield = [&] {
      if (session.progress.folders == 2 && during_message.isEmpty()) bar.Command3->click();
      inner();
    };
    bar.zToolButton[4]->click();
    QCOMPARE(during_message, QStringLiteral("2 フォルダ　1 件"));
    QVERIFY(!bar.Progress->isVisible());
  }

  void KeysClipboardAndTooltips() {
    WindowRig rig;
    for (const char* f : {"d/1.txt", "d/2.txt", "d/3.txt"}) rig.File(f);
    rig.tree.MakeFile("help/VELMORA.html", "<html>help</html>");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("d") + "\n");
    rig.Start();
    TabForm& form = rig.form();
    QApplication::setActiveWindow(&form);

    // F1 shows the help, as the help button does; both buttons have tips.
    QTest::keyClick(&form, Qt::Key_F1);
    QCOMPARE(rig.help.shown, std::vector<std::string>{rig.tree.Path("help/VELMORA.html")});
    QVERIFY(!rig.toolbar().Command4->toolTip().isEmpty());
    QVERIFY(!rig.toolbar().Command2->toolTip().isEmpty());

    // The path box: read-only, its whole text selectable and in its tooltip.
    QLineEdit* text1 = rig.folder().Text1;
    QVERIFY(text1->isReadOnly());
    QCOMPARE(text1->toolTip(), PlainTip(Q(rig.tree.Path("d"))));
    QTest::keyClicks(text1, "typed");
    QCOMPARE(text1->text(), Q(rig.tree.Path("d")));
    text1->selectAll();
    QCOMPARE(text1->selectedText(), Q(rig.tree.Path("d")));
    QAbstractItemModel* files = rig.folder().File1->model();
    QCOMPARE(files->index(1, 0).data(Qt::ToolTipRole).toString(), PlainTip("2.txt"));

    // The list: Ctrl+A selects all, Ctrl+C copies one entry a line.
    rig.toolbar().zToolButton[4]->click();
    QListView* list = form.list_page()->AllFileList;
    QString folder = Q(rig.tree.Path("d"));
    QCOMPARE(list->model()->index(2, 0).data(Qt::ToolTipRole).toString(),
             PlainTip(folder + "   3.txt"));
    list->setFocus();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(list->selectionModel()->selectedIndexes().size(), 3);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             folder + "   1.txt\n" + folder + "   2.txt\n" + folder + "   3.txt");
    // A selection of some copies those, in list order.
    list->clearSelection();
    list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), folder + "   1.txt\n" + folder + "   3.txt");
  }

  void LongEntriesScrollSidewaysWithTheNameInView() {
    // The name at its place when it fits, else moved into view.
    struct Case {
      int natural, width, left, right, expected;
    };
    const Case cases[] = {
        {10, 50, 0, 100, 10},  // fits
        {80, 50, 0, 100, 50},  // beyond the right edge: ends there
        {-70, 50, 0, 100, 0},  // scrolled past on the left: starts there
        {20, 150, 0, 100, 0},  // wider than the view: its start shows
        {-20, 40, 0, 100, 0},  // partly left of the view
    };
    for (const Case& c : cases) QCOMPARE(NameLeft(c.natural, c.width, c.left, c.right), c.expected);

    WindowRig rig;
    std::string deep = "d";
    for (int i = 0; i < 12; ++i) deep += "/a-rather-long-folder-name-" + std::to_string(i);
    rig.File("d/short.txt");
    rig.File(deep + "/the-name.txt");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("d") + "\n");
    rig.Start();
    rig.toolbar().zToolButton[4]->click();
    QListView* list = rig.form().list_page()->AllFileList;
    auto* model = static_cast<AllFileListModel*>(list->model());
    // Every row as wide as the longest entry, which scrolls sideways.
    QString longest = Q(rig.tree.Path(deep) + "   the-name.txt");
    int longest_width = list->fontMetrics().horizontalAdvance(longest);
    QCOMPARE(model->WidestEntry(), longest_width);
    QVERIFY(list->visualRect(model->index(0, 0)).width() >= longest_width);
    QVERIFY(list->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(model->index(1, 0).data(AllFileListModel::kNameRole).toString(),
             QStringLiteral("the-name.txt"));
    // The name shows at the right edge at first, and stays when scrolled.
    auto shows_name = [&](int row) {
      QImage image = list->viewport()->grab().toImage();
      QRect rect = list->visualRect(model->index(row, 0)).intersected(list->viewport()->rect());
      int name_width = list->fontMetrics().horizontalAdvance(QStringLiteral("the-name.txt"));
      // Some ink in the rightmost name's width of the row.
      QRect right(rect.right() - name_width, rect.top(), name_width, rect.height());
      for (int y = right.top(); y <= right.bottom(); ++y)
        for (int x = right.left(); x <= right.right(); ++x)
          if (qGray(image.pixel(x, y)) < 128) return true;
      return false;
    };
    list->horizontalScrollBar()->setValue(0);
    QVERIFY(shows_name(1));
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum() / 2);
    QVERIFY(shows_name(1));

    // A longer entry that comes later widens every row.
    std::string longer = rig.tree.Path(deep) + "/and-one-folder-more-for-the-longest-entry";
    rig.form().all_files().AddListEntry("late.txt", longer);
    rig.form().RefreshView();
    int later_width = list->fontMetrics().horizontalAdvance(Q(longer + "   late.txt"));
    QCOMPARE(model->WidestEntry(), later_width);
    QTRY_VERIFY(list->visualRect(model->index(0, 0)).width() >= later_width);
  }

  void WidestEntryIsFoundAmongEntriesItSkipsMeasuring() {
    // The list measures only entries that might beat the widest so far. In
    // each list the second entry is the widest, after one of narrow letters
    // made as wide as it can be while still narrower, whatever the font.
    QListView view;
    const QFontMetrics metrics = view.fontMetrics();
    auto width = [&](const std::string& name) {
      return metrics.horizontalAdvance(QString::fromUtf8("/f   " + name));
    };
    const struct {
      const char* what;
      std::string widest;
    } cases[] = {
        {"wide letters", std::string(12, 'W')},
        {"Japanese", "日本語のファイル名です"},
        {"tabs", "a\tb\tc\td\te\tf"},
        {"bytes that are not UTF-8", std::string(14, '\xff')},
    };
    for (const auto& c : cases) {
      std::string narrow;
      while (width(narrow + 'i') < width(c.widest)) narrow += 'i';
      AllFileList list;
      AllFileListModel model(list);
      model.SetFontMetrics(metrics);
      list.AddListEntry(narrow, "/f");
      list.AddListEntry(c.widest, "/f");
      model.Sync();
      QVERIFY2(model.WidestEntry() == width(c.widest), c.what);
      QVERIFY2(width(narrow) < width(c.widest), c.what);
    }
  }
};

VELMORA_UI_TEST_MAIN(DesktopTest)
#include "desktop_test.moc"
