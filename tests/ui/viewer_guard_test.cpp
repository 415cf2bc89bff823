// The page viewer against a hostile page in the listed tree, written by
// someone else and opened from the listing by a click, on the real browser
// engine: its script reads no other file, nothing starts by itself, nothing
// is fetched from the network, and a program or a launcher is never handed
// to the desktop.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTextDocument>
#include <QWebEngineScript>
#include <cerrno>
#include <cstring>

#include "core/error_message.h"
#include "output/html_page.h"
#include "page_script.h"
#include "platform/unique_fd.h"
#include "ui/commands/desktop_commands.h"
#include "ui/widgets/app_setup.h"
#include "ui/widgets/web_browser.h"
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

// Runs a shell script as the user nobody.
bool AsNobody(const std::string& script) {
  std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '" + script + "'";
  return std::system(command.c_str()) == 0;
}

// Watches files for being opened or read at all.
class OpenWatch {
 public:
  OpenWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  bool Watch(const std::string& path) {
    return inotify_add_watch(fd_.Get(), path.c_str(), IN_OPEN | IN_ACCESS) >= 0;
  }
  bool AnyOpened() {
    char buffer[4096];
    return read(fd_.Get(), buffer, sizeof buffer) > 0;
  }

 private:
  UniqueFd fd_;
};

// An SVG picture 10 pixels wide holding text.
std::string Svg(const std::string& text) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><text>" + text +
         "</text></svg>";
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

  // The hostile page f/evil.html written by nobody in nobody's folder f,
  // with whatever else nobody writes there (files copied from root's
  // staging folder, then the script run as nobody in f); opened from the
  // listing by a click.
  void OpenNobodysPage(WindowRig& rig, const std::string& body,
                       const std::vector<std::pair<std::string, std::string>>& files = {},
                       const std::string& script = "true") {
    chmod(rig.tree.Path("").c_str(), 0755);
    std::string f = rig.tree.MakeFolder("f");
    QCOMPARE(chown(f.c_str(), 65534, 65534), 0);
    std::vector<std::pair<std::string, std::string>> all = files;
    all.emplace_back("evil.html",
                     "<html><head><title>evil</title></head><body>" + body + "</body></html>");
    std::string copies = "cd " + f;
    for (const auto& [name, bytes] : all) {
      std::string staged = rig.File("stage/" + name, 0, bytes);
      chmod(staged.c_str(), 0644);
      std::string folder =
          name.find('/') == std::string::npos ? "" : name.substr(0, name.rfind('/'));
      if (!folder.empty()) copies += " && mkdir -p " + folder;
      copies += " && cp " + staged + " " + name;
    }
    chmod(rig.tree.Path("stage").c_str(), 0755);
    QVERIFY(AsNobody(copies + " && " + script));
    rig.WriteSettings("[Path]\nFile=" + f + "\n");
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
    QTest::qWait(1500);  // time for whatever the page would load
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
             // A desktop entry by its content, whatever its name and mode.
             {"readme.doc", "\xEF\xBB\xBF# a note\n\n[Desktop Entry]\nExec=x\n", 0644, true},
             {"photo.jpg", "[Desktop Entry]\nType=Link\nURL=file:///bin/sh\n", 0600, true},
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

  void APageLoadsOnlyWhatItsOwnerMayRead() {
    // nobody's page points every kind of subresource and frame at a file
    // of root's that nobody cannot read (directly, through "..", and
    // through a link of nobody's), at devices, at a FIFO and at a huge
    // sparse file; its own pictures beside it and in its saved-resources
    // folder still show. The canary is never opened, nothing is drawn from
    // it, and nothing waits on the FIFO.
    if (geteuid() != 0) QSKIP("needs root to play two users");
    WindowRig rig;
    std::string secret = rig.tree.MakeFolder("secret");
    std::string canary = rig.File("secret/key.svg", 0, Svg("TOPSECRET"));
    std::string sparse = rig.File("secret/huge.svg");
    QCOMPARE(truncate(sparse.c_str(), std::int64_t(64) << 30), 0);
    chmod(canary.c_str(), 0600);
    chmod(sparse.c_str(), 0644);
    chmod(secret.c_str(), 0711);
    OpenWatch watch;
    QVERIFY(watch.Watch(canary));
    QVERIFY(watch.Watch(sparse));
    std::string blocked[] = {"file://" + canary, "../secret/key.svg", "link.svg", "/dev/zero",
                             "/dev/urandom",     "pipe.svg",          sparse};
    std::string body;
    for (const std::string& target : blocked)
      body += "<img class=no src='" + target + "'><iframe src='" + target + "'></iframe>" +
              "<object data='" + target + "'></object><embed src='" + target + "'>" +
              "<link rel=stylesheet href='" + target + "'>" +
              "<div style=\"width:10px;height:10px;background:url('" + target + "')\"></div>";
    body += "<img class=yes src='own.svg'><img class=yes src='evil_files/pic.svg'>";
    OpenNobodysPage(rig, body, {{"own.svg", Svg("own")}, {"evil_files/pic.svg", Svg("pic")}},
                    "ln -s ../secret/key.svg link.svg && mkfifo pipe.svg");
    QWebEngineView* view = rig.form().page_viewer()->WebBrowser1;
    watch.Watch(rig.tree.Path("f/pipe.svg"));
    QTest::qWait(1000);
    QCOMPARE(RunScript(view,
                       "Array.from(document.images, function(i){"
                       "return i.className + ':' + i.naturalWidth;}).join(' ')")
                 .toString(),
             QString("no:0 no:0 no:0 no:0 no:0 no:0 no:0 yes:10 yes:10"));
    QString frames = RunScript(view,
                               "Array.from(document.querySelectorAll('iframe'), function(f){"
                               "var d=f.contentDocument;return d&&d.body?d.body.textContent:'';"
                               "}).join('')")
                         .toString();
    QVERIFY2(!frames.contains("TOPSECRET"), qPrintable(frames));
    QVERIFY(!watch.AnyOpened());
  }

  void ADocumentAnotherUserCanReplaceIsHandedOnAsAPrivateCopy() {
    // nobody's document in nobody's folder: what the desktop gets is a copy
    // of the bytes judged, which nobody cannot change, so a swap for a
    // script after the check reaches nothing. A desktop entry named as a
    // document is refused by its content.
    if (geteuid() != 0) QSKIP("needs root to play two users");
    WindowRig rig;
    OpenNobodysPage(rig, "<a href='report.pdf'>1</a><br><a href='readme.doc'>2</a>",
                    {{"report.pdf", "%PDF-1.4 as judged\n"},
                     {"readme.doc", "# notes\n[Desktop Entry]\nType=Application\nExec=x\n"}});
    QWebEngineView* view = rig.form().page_viewer()->WebBrowser1;
    QVERIFY(ClickLink(view, 0));
    QTRY_COMPARE_WITH_TIMEOUT(rig.desktop.opened.size(), std::size_t(1), 20000);
    std::string handed = rig.desktop.opened[0];
    std::string original = rig.tree.Path("f/report.pdf");
    QVERIFY(handed != original);
    QVERIFY(handed.size() > 11 && handed.substr(handed.size() - 11) == "/report.pdf");
    QVERIFY(AsNobody("cd " + rig.tree.Path("f") +
                     " && printf \"#!/bin/sh\\ntouch /tmp/pwned\\n\" > x && chmod 755 x && "
                     "mv -f x report.pdf"));
    QCOMPARE(ReadBytes(handed), std::string("%PDF-1.4 as judged\n"));
    struct stat st;
    QCOMPARE(stat(handed.c_str(), &st), 0);
    QCOMPARE(st.st_uid, geteuid());
    QCOMPARE(st.st_mode & 0777, mode_t(0400));
    std::string folder = handed.substr(0, handed.rfind('/'));
    QCOMPARE(stat(folder.c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    QVERIFY(!AsNobody("cat " + handed + " >/dev/null 2>&1"));

    QVERIFY(WaitForPage(view, "evil.html"));
    QVERIFY(ClickLink(view, 1));
    QTRY_COMPARE_WITH_TIMEOUT(rig.messages.texts.size(), std::size_t(1), 20000);
    QCOMPARE(rig.messages.texts[0],
             std::string(kOpenProgramRefusedMessage) + "\n" + rig.tree.Path("f/readme.doc"));
    QCOMPARE(rig.desktop.opened.size(), std::size_t(1));
  }

  void LinksThatGoNowhereAreRefusedWithTheMessage() {
    WindowRig rig;
    const char* links[] = {"javascript:void(0)", "data:text/html,hello",
                           "view-source:file:///etc/passwd", "chrome://version/"};
    std::string body;
    for (const char* link : links) body += std::string("<a href='") + link + "'>x</a><br>";
    OpenHostilePage(rig, body);
    QWebEngineView* view = rig.form().page_viewer()->WebBrowser1;
    std::vector<std::string> expected;
    for (int k = 0; k < 4; ++k) {
      QVERIFY(HoverAndClick(view, k));
      expected.push_back(std::string(kLinkNotLocalMessage) + "\n" + links[k]);
      QTRY_COMPARE_WITH_TIMEOUT(rig.messages.texts.size(), expected.size(), 10000);
    }
    QCOMPARE(rig.messages.texts, expected);
  }

  void DirectionControlsInNamesAreShownAsMarks() {
    // "photo<RLO>gpj.sh" would read "photohs.jpg": the window's lists and
    // tips, the listing's link text and the refusal show the mark; the link
    // still leads to the file.
    WindowRig rig;
    std::string name = "photo\xE2\x80\xAEgpj.sh";
    std::string script = rig.File("f/" + name, 0, "#!/bin/sh\n");
    chmod(script.c_str(), 0755);
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("f") + "\n");
    rig.Start();
    const QString marked("photo[U+202E]gpj.sh");
    QModelIndex file = rig.folder().File1->model()->index(0, 0);
    QCOMPARE(file.data().toString(), marked);
    QVERIFY(file.data(Qt::ToolTipRole).toString().contains(marked));
    rig.toolbar().zToolButton[4]->click();
    QModelIndex listed = rig.form().list_page()->AllFileList->model()->index(0, 0);
    QVERIFY(listed.data().toString().endsWith(marked));
    QVERIFY(listed.data(Qt::ToolTipRole).toString().contains(marked));
    QWebEngineView* view = rig.form().page_viewer()->WebBrowser1;
    rig.toolbar().zToolButton[3]->click();
    QVERIFY(WaitForPage(view, "tempHTML.html"));
    QCOMPARE(RunScript(view, "document.links[0].textContent").toString(), marked);
    QVERIFY(ClickLink(view, 0));
    QTRY_COMPARE_WITH_TIMEOUT(rig.messages.texts.size(), std::size_t(1), 20000);
    QCOMPARE(rig.messages.texts[0], std::string(kOpenProgramRefusedMessage) + "\n" +
                                        rig.tree.Path("f/photo[U+202E]gpj.sh"));
  }

  void APageThatTakesTooMuchMemoryIsStopped() {
    // Nested references multiply into a billion shapes: the renderer is
    // stopped at its bound with a message naming the page, and the viewer
    // shows the listing again.
    WindowRig rig;
    std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
        "<defs><rect id='l0' width='1' height='1'/>";
    for (int level = 1; level <= 9; ++level) {
      svg += "<g id='l" + std::to_string(level) + "'>";
      for (int k = 0; k < 10; ++k) svg += "<use xlink:href='#l" + std::to_string(level - 1) + "'/>";
      svg += "</g>";
    }
    svg += "</defs><use xlink:href='#l9'/></svg>";
    std::string laughs = rig.File("f/laughs.svg", 0, svg);
    OpenHostilePage(rig, "<a href='laughs.svg'>laughs</a>");
    QWebEngineView* view = rig.form().page_viewer()->WebBrowser1;
    SetRendererMemoryBound(view, std::int64_t(400) << 20);
    QVERIFY(ClickLink(view, 0));
    QTRY_COMPARE_WITH_TIMEOUT(rig.messages.texts.size(), std::size_t(1), 60000);
    QCOMPARE(rig.messages.texts[0], std::string(kPageTooLargeMessage) + "\n" + laughs);
    rig.toolbar().zToolButton[3]->click();
    QVERIFY(WaitForPage(view, "tempHTML.html"));
    QVERIFY(RunScript(view, "document.links.length").toInt() >= 2);
  }

  void PageIsNotWrittenIntoAnotherUsersFolder() {
    // HOME or XDG_DATA_HOME leads into another user's folder, where they
    // planted the page file as a link to a file of the user's.
    if (geteuid() != 0) QSKIP("needs root to play two users");
    WindowRig rig;
    rig.File("f/a.txt");
    std::string victim = rig.tree.MakeFile("victim.txt", "precious");
    std::string pages = rig.tree.MakeFolder("pages");
    bool planted = symlink(victim.c_str(), rig.PageFile().c_str()) == 0 &&
                   lchown(rig.PageFile().c_str(), 65534, 65534) == 0 &&
                   chown(pages.c_str(), 65534, 65534) == 0;
    QVERIFY2(planted, std::strerror(errno));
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
