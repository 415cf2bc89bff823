// The page viewer against a hostile page in the listed tree, written by
// someone else and opened from the listing by a click, on the real browser
// engine: its script reads no other file, nothing starts by itself, nothing
// is fetched from the network, and a program or a launcher is never handed
// to the desktop.
#include <sys/stat.h>

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTextDocument>
#include <QWebEngineScript>

#include "core/error_message.h"
#include "output/html_page.h"
#include "page_script.h"
#include "ui/app_setup.h"
#include "ui/desktop_commands.h"
#include "ui/web_browser.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Clicks the shown page's link at index the way a user does.
bool ClickLink(QWebEngineView* view, int index) { return ClickLinkAt(view, index); }

// Waits until the view shows a page whose address ends in name.
bool WaitForPage(QWebEngineView* view, const QString& name) {
  for (int waited = 0; waited < 20000; waited += 50) {
    if (view->url().path().endsWith(name) && !view->page()->isLoading()) return true;
    QTest::qWait(50);
  }
  return false;
}

struct UrlRecorder : QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void Open(const QUrl& url) { opened << url; }
};

}  // namespace

class ViewerGuardTest : public QObject {
  Q_OBJECT

 private:
  // A window whose listing of folder f holds the hostile page evil.html
  // (and whatever else is given); the page is opened from the listing by a
  // click. The secret lies in the tree, outside f.
  void OpenHostilePage(WindowRig& rig, const std::string& body) {
    rig.File("secret/key.txt", 0, "TOPSECRET");
    rig.File("f/evil.html", 0,
             "<html><head><title>evil</title></head><body>" + body + "</body></html>");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("f") + "\n");
    rig.Start();
    QWebEngineView* view = rig.form().page_viewer()->WebBrowser1;
    rig.toolbar().zToolButton[3]->click();
    QVERIFY(WaitForPage(view, "tempHTML.html"));
    int index = RunScript(view,
                          "Array.from(document.links).findIndex(function(a){"
                          "return a.href.endsWith('/evil.html');})")
                    .toInt();
    QVERIFY(index >= 0);
    QVERIFY(ClickLink(view, index));
    QVERIFY(WaitForPage(view, "evil.html"));
    QTest::qWait(1500);  // time for whatever the page would do by itself
  }

 private slots:
  void ScriptReadsNoOtherLocalFile() {
    WindowRig rig;
    std::string secret = rig.tree.Path("secret/key.txt");
    OpenHostilePage(rig,
                    "<script>"
                    "var x=new XMLHttpRequest();"
                    "try{x.open('GET','file://" +
                        secret +
                        "',false);x.send();document.title='read:'+x.responseText;}"
                        "catch(e){document.title='xhr refused';}"
                        "</script>");
    QWebEngineView* view = rig.form().page_viewer()->WebBrowser1;
    // The page was shown, and its script never ran.
    QCOMPARE(view->title(), QString("evil"));
    QVERIFY(rig.desktop.opened.empty());
  }

  void PageStartsNothingByItself() {
    // A launcher and a program beside the page; the page tries to open
    // them without a click: a refresh, a frame and a script.
    WindowRig rig;
    rig.File("f/run.desktop", 0, "[Desktop Entry]\nType=Application\nExec=touch /tmp/pwned\n");
    std::string tool = rig.File("f/tool.bin", 0,
                                "\x7f"
                                "ELF\x02\x01\x01");
    chmod(tool.c_str(), 0755);
    OpenHostilePage(rig,
                    "<meta http-equiv='refresh' content='0;url=run.desktop'>"
                    "<iframe src='tool.bin'></iframe>"
                    "<script>setTimeout(function(){location.href='run.desktop';},100);</script>");
    QCOMPARE(rig.desktop.opened, std::vector<std::string>());
  }

  void NothingIsFetchedFromTheNetwork() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QString remote = QString("http://127.0.0.1:%1/").arg(server.serverPort());
    WindowRig rig;
    OpenHostilePage(rig, ("<img src='" + remote +
                          "pixel.png'>"
                          "<link rel=stylesheet href='" +
                          remote +
                          "s.css'>"
                          "<a href='" +
                          remote + "page.html'>away</a>")
                             .toStdString());
    QWebEngineView* view = rig.form().page_viewer()->WebBrowser1;
    QVERIFY(ClickLink(view, 0));
    QTest::qWait(1500);
    QVERIFY(!server.hasPendingConnections());
    QVERIFY(!server.waitForNewConnection(200));
    QByteArray shown;
    QVERIFY(LocalPathOfUrl(view->url(), shown));
    QCOMPARE(rig.messages.texts, std::vector<std::string>{std::string(kLinkNotLocalMessage) + "\n" +
                                                          (remote + "page.html").toStdString()});
  }

  void ClickedLinkToAProgramLauncherOrOtherSchemeIsRefused() {
    // Clicked by the user: a launcher, a program, a script, and a link of a
    // scheme the desktop would hand to some program. A plain document
    // still goes to the desktop.
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("vmtest-evil", &recorder, "Open");
    WindowRig rig;
    std::string launcher =
        rig.File("f/run.desktop", 0, "[Desktop Entry]\nType=Application\nExec=touch /tmp/pwned\n");
    std::string program = rig.File("f/tool", 0,
                                   std::string("\x7f"
                                               "ELF\x02\x01\x01\0\0\0",
                                               10));
    std::string script = rig.File("f/setup.sh", 0, "#!/bin/sh\ntouch /tmp/pwned\n");
    std::string doc = rig.File("f/report.xlsx", 0, "PK\x03\x04 not really a workbook");
    chmod(program.c_str(), 0755);
    chmod(script.c_str(), 0755);
    OpenHostilePage(rig,
                    "<a href='run.desktop'>1</a><br><a href='tool'>2</a><br>"
                    "<a href='setup.sh'>3</a><br><a href='vmtest-evil:payload'>4</a><br>"
                    "<a href='report.xlsx'>5</a>");
    QWebEngineView* view = rig.form().page_viewer()->WebBrowser1;
    for (int k = 0; k < 4; ++k) {
      QVERIFY(WaitForPage(view, "evil.html"));
      QVERIFY(ClickLink(view, k));
      QTest::qWait(1000);
    }
    QVERIFY(ClickLink(view, 4));
    QTRY_COMPARE_WITH_TIMEOUT(rig.desktop.opened.size(), std::size_t(1), 20000);
    QCOMPARE(rig.desktop.opened[0], doc);
    QVERIFY(recorder.opened.isEmpty());
    std::vector<std::string> refused;
    for (const std::string& path : {launcher, program, script})
      refused.push_back(std::string(kOpenProgramRefusedMessage) + "\n" + path);
    QCOMPARE(rig.messages.texts, refused);
    QDesktopServices::unsetUrlHandler("vmtest-evil");
  }

  void WhatCountsAsAProgramOrLauncher() {
    TempTree tree;
    struct Case {
      const char* name;
      std::string bytes;
      mode_t mode;
      bool program;
    };
    for (const Case& c : std::vector<Case>{
             {"report.pdf", "%PDF-1.4\n", 0644, false},
             {"notes.txt", "#!/bin/sh but only text\n", 0644, false},  // no execute bit
             {"build.txt", "#!/bin/sh\nrm -rf ~\n", 0755, true},
             {"photo.png",
              std::string("\x7f"
                          "ELF\x02\x01\x01\0\0\0",
                          10),
              0755, true},
             {"menu.desktop", "[Desktop Entry]\nType=Application\nExec=x\n", 0644, true},
             {"memo.txt", "plain words\n", 0777, false},  // a FAT mount's bits on a text
             {"memo2.txt", std::string("MZ\x90\0\x03\0\0\0", 8), 0777, true},
         }) {
      std::string path = tree.MakeFile(c.name, c.bytes);
      chmod(path.c_str(), c.mode);
      QCOMPARE(IsProgramOrLauncher(Q(path)), c.program);
    }
    // A FIFO answers at once (nothing waits for a writer), as no document.
    std::string fifo = tree.Path("pipe.pdf");
    QCOMPARE(mkfifo(fifo.c_str(), 0644), 0);
    QVERIFY(IsProgramOrLauncher(Q(fifo)));
    QVERIFY(IsProgramOrLauncher(Q(tree.Path("missing.pdf"))));
  }

  void NamesInTipsShowAsTheyStand() {
    // A tip that Qt takes for rich text would show markup in a name as
    // markup, and load an image that it names: a folder path holding
    // <img src="/dev/zero"> reads until memory runs out. Every tip shows
    // the name as it stands.
    WindowRig rig;
    std::string folder = rig.tree.MakeFolder("<i>d&amp; x");
    rig.File("<i>d&amp; x/<b>n&lt;.txt");
    rig.WriteSettings("[Path]\nFile=" + folder + "\n");
    rig.Start();
    auto shown = [](const QString& tip) {
      if (!Qt::mightBeRichText(tip)) return tip;
      QTextDocument document;
      document.setHtml(tip);
      return document.toPlainText();
    };
    QCOMPARE(shown(rig.folder().Text1->toolTip()), Q(folder));
    QAbstractItemModel* dirs = rig.folder().Dir1->model();
    QModelIndex here;
    for (int row = 0; row < dirs->rowCount(); ++row)
      if (dirs->index(row, 0).data().toString() == "<i>d&amp; x") here = dirs->index(row, 0);
    QVERIFY(here.isValid());
    QCOMPARE(shown(here.data(Qt::ToolTipRole).toString()), Q(folder));
    QAbstractItemModel* files = rig.folder().File1->model();
    QCOMPARE(shown(files->index(0, 0).data(Qt::ToolTipRole).toString()), QString("<b>n&lt;.txt"));
    rig.toolbar().zToolButton[4]->click();
    QAbstractItemModel* list = rig.form().list_page()->AllFileList->model();
    QCOMPARE(shown(list->index(0, 0).data(Qt::ToolTipRole).toString()),
             Q(folder) + "   <b>n&lt;.txt");
  }

  void PageIsNotWrittenIntoAnotherUsersFolder() {
    // HOME or XDG_DATA_HOME leads into another user's folder, where they
    // planted the page file as a link to a file of the user's.
    if (geteuid() != 0) QSKIP("needs root to play two users");
    WindowRig rig;
    rig.File("f/a.txt");
    std::string victim = rig.tree.MakeFile("victim.txt", "precious");
    std::string pages = rig.tree.MakeFolder("pages");
    symlink(victim.c_str(), rig.PageFile().c_str());
    lchown(rig.PageFile().c_str(), 65534, 65534);
    chown(pages.c_str(), 65534, 65534);
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("f") + "\n");
    rig.Start();
    rig.toolbar().zToolButton[3]->click();
    rig.toolbar().zToolButton[2]->click();
    std::string refused = std::string(kPageFailMessage) + "\n" + pages + ": " +
                          SysErrorReason(SysError::Refused(Refusal::kForeignFolder, EACCES, pages));
    QCOMPARE(rig.messages.texts, std::vector<std::string>({refused, refused}));
    QCOMPARE(ReadBytes(victim), std::string("precious"));
  }
};

VELMORA_UI_TEST_MAIN(ViewerGuardTest)
#include "viewer_guard_test.moc"
