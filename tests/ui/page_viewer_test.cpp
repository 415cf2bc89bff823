// The HTML commands on the real browser engine, back and forward, the two
// save boxes answered and cancelled, the folder picker, the help button and
// the list's drag out.
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <algorithm>
#include <filesystem>

#include "page_script.h"
#include "ui/commands/help_command.h"
#include "ui/commands/html_commands.h"
#include "ui/widgets/app_setup.h"
#include "ui/widgets/web_browser.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// The address the viewer shows the local file at path under: the window's
// own page file (the rig's, where only the runner can write) at its file
// address, every other file under the viewer's scheme.
QUrl FileUrl(const std::string& path) {
  if (path.ends_with("/pages/tempHTML.html"))
    return QUrl::fromLocalFile(QString::fromStdString(path));
  return ViewerUrl(path);
}

// Clicks the page's link at index the way a user does.
void ClickLink(QWebEngineView* view, int index) { QVERIFY(ClickLinkAt(view, index)); }

void ClickFirstLink(QWebEngineView* view) { ClickLink(view, 0); }

// The shown page's links as the browser resolved them: the file each one
// opens ("" where the target is not a plain local file: a query or a
// fragment split off) and the text it shows.
std::vector<std::pair<std::string, std::string>> PageLinks(QWebEngineView* view) {
  std::vector<std::pair<std::string, std::string>> links;
  QVariant result =
      RunScript(view, "Array.from(document.links, function(a){return [a.href, a.textContent];})");
  for (const QVariant& link : result.toList()) {
    QVariantList pair = link.toList();
    QUrl url(pair.value(0).toString());
    QByteArray path;
    std::string file = LocalPathOfUrl(url, path) && !url.hasQuery() && !url.hasFragment()
                           ? path.toStdString()
                           : "";
    links.emplace_back(file, pair.value(1).toString().toStdString());
  }
  return links;
}

const std::vector<DialogChoice> kPageChoices = {{"HTML", {"*.htm", "*.html"}}, {"ALL", {"*"}}};
const std::vector<DialogChoice> kListChoices = {{"テキスト", {"*.txt"}},
                                                {"ALL", {"*"}},
                                                {"UTF-8 (BOM付き)", {"*.txt"}},
                                                {"Shift_JIS (CP932)", {"*.txt"}}};

}  // namespace

class PageViewerTest : public QObject {
  Q_OBJECT

 private slots:
  void FolderPageShownThenLinksBackAndForward() {
    WindowRig rig;
    rig.File("web/a.htm", 0, "<html><body><p id=a>linked page</p></body></html>");
    rig.File("web/b.jpg", 0, "jpg");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("web") + "\n");
    rig.Start();
    TabForm& form = rig.form();
    QWebEngineView* view = form.page_viewer()->WebBrowser1;
    QVERIFY(view->url().isEmpty());  // nothing shown before the first command
    QSignalSpy loads(view, &QWebEngineView::loadFinished);

    rig.toolbar().zToolButton[3]->click();
    QVERIFY(form.page(2)->isVisibleTo(&form));
    QVERIFY(WaitForLoad(loads));
    QCOMPARE(view->url(), FileUrl(rig.PageFile()));
    QVERIFY(ReadBytes(rig.PageFile()).find(rig.tree.Path("web/a.htm")) != std::string::npos);

    // "<<" with nothing behind: nothing happens and nothing is said.
    form.page_viewer()->WebCtrlButton[0]->click();
    QTest::qWait(300);
    QCOMPARE(view->url(), FileUrl(rig.PageFile()));
    QVERIFY(rig.messages.texts.empty());

    // The browser follows a link by itself.
    ClickFirstLink(view);
    QVERIFY(WaitForLoad(loads));
    QCOMPARE(view->url(), FileUrl(rig.tree.Path("web/a.htm")));

    form.page_viewer()->WebCtrlButton[0]->click();
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), FileUrl(rig.PageFile()), 20000);
    form.page_viewer()->WebCtrlButton[1]->click();
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), FileUrl(rig.tree.Path("web/a.htm")), 20000);

    // The copy holds the list page, not what the browser shows.
    std::string copy = rig.tree.Path("copy.html");
    rig.dialog.answers = {copy};
    form.page_viewer()->WebCtrlButton[2]->click();
    QCOMPARE(ReadBytes(copy), ReadBytes(rig.PageFile()));
    QCOMPARE(rig.dialog.choices.back(), kPageChoices);
    QVERIFY(rig.messages.texts.empty());
  }

  // Earlier pages are not kept: past the bound a new page comes up in a
  // fresh renderer, and back and forward still reach every page; within
  // it the renderer stays.
  void EarlierPagesAreNotKeptYetBackAndForwardWork() {
    WindowRig rig;
    std::vector<std::string> pages;
    for (int i = 0; i < 2; ++i)
      pages.push_back(rig.File("h/" + std::to_string(i) + ".htm", 0,
                               "<html><body><p>page " + std::to_string(i) + "</p></body></html>"));
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("h") + "\n");
    rig.Start();
    PageViewer* viewer = rig.form().page_viewer();
    QWebEngineView* view = viewer->WebBrowser1;
    QSignalSpy loads(view, &QWebEngineView::loadFinished);
    // The page shown next (a click that is taken over by the viewer ends
    // as a failed load first).
    auto shows = [&](const std::string& page) {
      for (int loaded = 0; loaded < 2; ++loaded)
        if (WaitForLoad(loads)) return view->url() == FileUrl(page);
      return false;
    };
    std::vector<qint64> renderers;
    auto fresh = [&] {
      qint64 pid = view->page()->renderProcessPid();
      bool is_new = std::find(renderers.begin(), renderers.end(), pid) == renderers.end();
      renderers.push_back(pid);
      return is_new;
    };

    const std::string list = rig.PageFile();
    // Within the bound the renderer stays.
    SetRendererRetainBound(view, std::int64_t(1) << 40);
    rig.toolbar().zToolButton[3]->click();
    QVERIFY(shows(list));
    QVERIFY(fresh());
    rig.toolbar().zToolButton[3]->click();
    QVERIFY(shows(list));
    QVERIFY(!fresh());
    // The window's own page (at its file address) and a listed page (under
    // the viewer's scheme) are different sites: the engine itself shows the
    // latter in a renderer of its own.
    ClickLink(view, 0);
    QVERIFY(shows(pages[0]));
    fresh();

    // Past it (every renderer here), each page asked for comes up in a
    // fresh renderer: the program's own, a clicked link (still a click:
    // nothing refused), back and forward through every page.
    SetRendererRetainBound(view, 0);
    rig.toolbar().zToolButton[3]->click();
    QVERIFY(shows(list));
    QVERIFY(fresh());
    ClickLink(view, 1);
    QVERIFY(shows(pages[1]));
    QVERIFY(fresh());
    for (const std::string& page : {list, pages[0], list}) {
      viewer->WebCtrlButton[0]->click();
      QVERIFY(shows(page));
      QVERIFY(fresh());
    }
    viewer->WebCtrlButton[1]->click();
    QVERIFY(shows(pages[0]));
    QVERIFY(fresh());
    QCOMPARE(view->history()->count(), 4);
    QVERIFY(rig.messages.texts.empty());
  }

  // Names that HTML or a link would misread, in the folder's own name too:
  // each link opens its very file and shows the name as it is.
  void LinksToAwkwardNamesOpenTheirFiles() {
    WindowRig rig;
    const std::string awkward = rig.File(
        "a&b #1/x&<y>\"'%#?.htm", 0, "<html><body><p>marker of the awkward one</p></body></html>");
    const std::string percent =
        rig.File("a&b #1/100% #2.htm", 0, "<html><body><p>marker of 100 percent</p></body></html>");
    const std::string below = rig.File("a&b #1/sub %3F/p&amp;q.htm", 0,
                                       "<html><body><p>marker of the one below</p></body></html>");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("a&b #1") + "\n");
    rig.Start();
    TabForm& form = rig.form();
    QWebEngineView* view = form.page_viewer()->WebBrowser1;
    QSignalSpy loads(view, &QWebEngineView::loadFinished);
    using Links = std::vector<std::pair<std::string, std::string>>;
    // Sorted, one "file <- text" line for each link, for readable failures.
    auto lines = [](Links links) {
      std::sort(links.begin(), links.end());
      QStringList out;
      for (const auto& [file, text] : links) out << QString::fromStdString(file + " <- " + text);
      return out;
    };
    // Clicks the link to path and checks that the browser shows that file.
    auto follow = [&](const Links& links, const std::string& path, const char* marker) {
      auto it = std::find_if(links.begin(), links.end(),
                             [&](const auto& link) { return link.first == path; });
      QVERIFY(it != links.end());
      ClickLink(view, int(it - links.begin()));
      QVERIFY(WaitForLoad(loads));
      QCOMPARE(view->url(), FileUrl(path));
      QString text = RunScript(view, "document.body.textContent").toString();
      QVERIFY2(text.contains(marker), qPrintable(text));
    };

    rig.toolbar().zToolButton[3]->click();
    QVERIFY(WaitForLoad(loads));
    QCOMPARE(view->url(), FileUrl(rig.PageFile()));
    Links links = PageLinks(view);
    QCOMPARE(lines(links), lines({{percent, "100% #2.htm"}, {awkward, "x&<y>\"'%#?.htm"}}));
    follow(links, awkward, "marker of the awkward one");
    if (QTest::currentTestFailed()) return;

    rig.toolbar().zToolButton[2]->click();
    QVERIFY(WaitForLoad(loads));
    QCOMPARE(view->url(), FileUrl(rig.PageFile()));
    QTabBar* tabs = form.tab_strip()->tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QVERIFY(form.page(2)->isVisibleTo(&form));
    links = PageLinks(view);
    QCOMPARE(
        lines(links),
        lines({{percent, "100% #2.htm"}, {below, "p&amp;q.htm"}, {awkward, "x&<y>\"'%#?.htm"}}));
    follow(links, below, "marker of the one below");
    if (QTest::currentTestFailed()) return;
    form.page_viewer()->WebCtrlButton[0]->click();
    QVERIFY(WaitForLoad(loads));
    follow(PageLinks(view), percent, "marker of 100 percent");
    QVERIFY(rig.messages.texts.empty());
  }

  void TreePageLeavesTheShownPage() {
    WindowRig rig;
    rig.File("t/x.htm");
    rig.File("t/sub/y.htm");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("t") + "\n");
    rig.Start();
    TabForm& form = rig.form();
    QWebEngineView* view = form.page_viewer()->WebBrowser1;
    QSignalSpy loads(view, &QWebEngineView::loadFinished);
    rig.toolbar().zToolButton[2]->click();
    QVERIFY(form.page(0)->isVisibleTo(&form));
    QVERIFY(WaitForLoad(loads));
    QCOMPARE(view->url(), FileUrl(rig.PageFile()));
    QTabBar* tabs = form.tab_strip()->tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QVERIFY(form.page(2)->isVisibleTo(&form));
    QVERIFY(ReadBytes(rig.PageFile()).find(rig.tree.Path("t/sub/y.htm")) != std::string::npos);
  }

  void BothSaveBoxesShareTheLastName() {
    WindowRig rig;
    rig.File("l/one.txt");
    rig.File("l/two.txt");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("l") + "\n");
    rig.Start();
    TabForm& form = rig.form();
    rig.toolbar().zToolButton[4]->click();
    rig.toolbar().zToolButton[3]->click();
    QPushButton* save_list = form.list_page()->FileListBut;
    QPushButton* save_page = form.page_viewer()->WebCtrlButton[2];

    std::string list_file = rig.File("out/list.txt", 0, "old contents");
    rig.dialog.answers = {list_file, std::nullopt, std::nullopt};
    save_list->click();  // answered: the old file is replaced
    const std::string written =
        rig.tree.Path("l") + "   one.txt\r\n" + rig.tree.Path("l") + "   two.txt\r\n";
    QCOMPARE(ReadBytes(list_file), written);
    QCOMPARE(rig.dialog.choices.back(), kListChoices);
    save_page->click();  // offered the list's name, then cancelled
    save_list->click();  // starts empty after the cancel; cancelled
    QCOMPARE(rig.dialog.offered, std::vector<std::string>({"", list_file, ""}));
    QCOMPARE(ReadBytes(list_file), written);
    QVERIFY(rig.messages.texts.empty());
  }

  void PageCopyFailuresAreReported() {
    WindowRig rig;
    rig.Start();
    QPushButton* save_page = rig.form().page_viewer()->WebCtrlButton[2];

    // No page yet.
    rig.dialog.answers = {rig.tree.Path("a.html")};
    save_page->click();
    QCOMPARE(rig.messages.texts.size(), std::size_t(1));
    QVERIFY(rig.messages.texts[0].rfind(kNoPageYetMessage, 0) == 0);
    QVERIFY(!std::filesystem::exists(rig.tree.Path("a.html")));

    // A page left by an earlier run is copied; a missing folder is reported;
    // the page file itself as destination loses nothing and says nothing.
    rig.tree.MakeFile("pages/tempHTML.html", "<html>earlier</html>");
    rig.dialog.answers = {rig.tree.Path("a.html"), rig.tree.Path("no/such/b.html"), rig.PageFile()};
    save_page->click();
    QCOMPARE(ReadBytes(rig.tree.Path("a.html")), std::string("<html>earlier</html>"));
    save_page->click();
    QCOMPARE(rig.messages.texts.size(), std::size_t(2));
    QVERIFY(rig.messages.texts[1].rfind(kPageCopyFailMessage, 0) == 0);
    QVERIFY(rig.messages.texts[1].find(rig.tree.Path("no/such/b.html")) != std::string::npos);
    save_page->click();
    QCOMPARE(rig.messages.texts.size(), std::size_t(2));
    QCOMPARE(ReadBytes(rig.PageFile()), std::string("<html>earlier</html>"));
  }

  void BrowseButtonMovesTheView() {
    WindowRig rig;
    rig.File("start/s.txt");
    rig.File("picked/p.htm");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("start") + "\n");
    rig.Start();
    FolderPage& page = rig.folder();
    Session& session = rig.form().session();

    page.Command1->click();  // cancelled
    QCOMPARE(session.view.Dir1Path(), rig.tree.Path("start"));
    rig.picker.answers = {rig.tree.Path("missing")};
    page.Command1->click();  // cannot be shown: quietly nothing
    QCOMPARE(session.view.Dir1Path(), rig.tree.Path("start"));
    QCOMPARE(page.Text1->text(), QString::fromStdString(rig.tree.Path("start")));
    rig.picker.answers = {rig.tree.Path("picked")};
    page.Command1->click();
    QCOMPARE(session.view.Dir1Path(), rig.tree.Path("picked"));
    QCOMPARE(session.view.File1Folder(), rig.tree.Path("picked"));
    QCOMPARE(page.Text1->text(), QString::fromStdString(rig.tree.Path("picked")));
    QCOMPARE(WindowRig::Rows(page.File1), QStringList({"p.htm"}));
    QCOMPARE(rig.picker.calls, 3);
    QVERIFY(rig.messages.texts.empty());
  }

  void HelpButton() {
    WindowRig rig;
    rig.Start();
    rig.toolbar().Command2->click();  // no help file
    QCOMPARE(rig.messages.texts.size(), std::size_t(1));
    QVERIFY(rig.messages.texts[0].rfind(kHelpMissingMessage, 0) == 0);
    QVERIFY(rig.messages.texts[0].find(rig.tree.Path("help/VELMORA.html")) != std::string::npos);
    QVERIFY(rig.help.shown.empty());

    rig.tree.MakeFile("help/VELMORA.html", "<html>help</html>");
    rig.toolbar().Command2->click();
    QCOMPARE(rig.help.shown, std::vector<std::string>({rig.tree.Path("help/VELMORA.html")}));
    QCOMPARE(rig.messages.texts.size(), std::size_t(1));
  }

  void ListEntriesDragOutAsText() {
    WindowRig rig;
    for (const char* f : {"d/1.txt", "d/2.txt", "d/3.txt"}) rig.File(f);
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("d") + "\n");
    rig.Start();
    rig.toolbar().zToolButton[4]->click();
    QListView* list = rig.form().list_page()->AllFileList;
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->dragDropMode(), QAbstractItemView::DragOnly);
    QVERIFY(!list->acceptDrops());
    QAbstractItemModel* model = list->model();
    QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsDragEnabled);
    std::unique_ptr<QMimeData> mime(model->mimeData({model->index(2, 0), model->index(0, 0)}));
    QString folder = QString::fromStdString(rig.tree.Path("d"));
    QCOMPARE(mime->text(), folder + "   1.txt\n" + folder + "   3.txt");
  }
};

VELMORA_UI_TEST_MAIN(PageViewerTest)
#include "page_viewer_test.moc"
