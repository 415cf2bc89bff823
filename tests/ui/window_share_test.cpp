// The window on a folder of a share of the test's own Samba server: the
// three ways of writing it, the sign-in dialog, the folder list from the
// share down, pages whose links are smb:// addresses handed to the desktop,
// a typed address in the folder picker, and Cancel during a walk whose
// server stopped answering.
#include <unistd.h>

#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "copy/copy_tools.h"
#include "page_script.h"
#include "platform/smb/share_or_local_file_system.h"
#include "smb/smb_server.h"
#include "support/scoped_env.h"
#include "ui/commands/window_arguments.h"
#include "ui/widgets/app_setup.h"
#include "ui/widgets/qt_folder_picker.h"
#include "ui_test_env.h"
#include "window_rig.h"

namespace velmora::testing {
namespace {

// A share with a small tree, and the window's file system signing in
// through the fake dialog (the server's user is the login name here).
struct ShareRig {
  explicit ShareRig(int timeout_ms = 3000)
      : home("HOME", server.ClientHome()),
        user("USER", SmbServer::kUser),
        fs(RealFileSystem(), Options(timeout_ms)) {
    for (const char* relative : {"a b/c d.txt", "a b/deep/x.htm", "top.txt"}) {
      std::string path = server.SharePath(relative);
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path) << "x";
    }
    sign_in.password = SmbServer::kPassword;
    window.fs = &fs;
  }
  SmbOptions Options(int timeout_ms) {
    SmbOptions options;
    options.prompt = [this](const std::string& share, const std::string& user) {
      return sign_in.AskPassword(share, user);
    };
    options.timeout_ms = timeout_ms;
    return options;
  }
  std::string ShareName() const { return "127.0.0.1:" + std::to_string(server.port()) + "/files"; }

  SmbServer server;
  ScopedEnv home;
  ScopedEnv user;
  FakeSignInDialog sign_in;
  ShareOrLocalFileSystem fs;
  WindowRig window;
};

void OnModalFileDialog(std::function<void(QFileDialog*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(dialog);
    }
  });
  timer->start();
}

}  // namespace

class WindowShareTest : public QObject {
  Q_OBJECT

 private slots:
  void StartFolderInEachFormShowsTheShare_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("smb://") << "smb://127.0.0.1:PORT/files/a b";
    QTest::newRow("//") << "//127.0.0.1:PORT/files/a b";
    QTest::newRow("backslashes") << "\\\\127.0.0.1:PORT\\files\\a b";
  }
  void StartFolderInEachFormShowsTheShare() {
    QFETCH(QString, form);
    ShareRig rig;
    QVERIFY2(rig.server.Running(), rig.server.Problem().c_str());
    std::string port = std::to_string(rig.server.port());
    std::string given = form.replace("PORT", QString::fromStdString(port)).toStdString();
    std::string error;
    rig.window.start_folder = AbsoluteFolder(given, error);
    QVERIFY2(error.empty(), error.c_str());
    rig.window.Start();
    // Shown with "/", in the scheme written.
    std::string scheme = given.starts_with("smb:") ? "smb://" : "//";
    std::string shown = scheme + "127.0.0.1:" + port + "/files/a b";
    QCOMPARE(rig.window.folder().Text1->text().toStdString(), shown);
    QCOMPARE(rig.window.form().session().view.Dir1Path(), shown);
    QCOMPARE(WindowRig::Rows(rig.window.folder().Dir1),
             QStringList(
                 {QString::fromStdString(scheme + "127.0.0.1:" + port + "/files"), "a b", "deep"}));
    QCOMPARE(WindowRig::Rows(rig.window.folder().File1), QStringList({"c d.txt"}));
    QCOMPARE(rig.sign_in.asked, std::vector<std::string>({rig.ShareName() + " velmoratest"}));
    QVERIFY(rig.window.messages.texts.empty());
  }

  void ACancelledSignInLeavesTheViewWhereItWas() {
    ShareRig rig;
    QVERIFY2(rig.server.Running(), rig.server.Problem().c_str());
    rig.sign_in.password = std::nullopt;  // the user cancels
    rig.window.WriteSettings("[Path]\nFile=" + rig.window.tree.Path("") + "\n");
    rig.window.Start();
    std::string before = rig.window.form().session().view.Dir1Path();
    rig.window.picker.answers.push_back(rig.server.Address("a b"));
    rig.window.folder().Command1->click();
    QCOMPARE(rig.window.form().session().view.Dir1Path(), before);
    QCOMPARE(rig.sign_in.asked.size(), std::size_t{1});
  }

  void CopiesFromAndToAShareFollowTheLocalRules() {
    ShareRig rig;
    QVERIFY2(rig.server.Running(), rig.server.Problem().c_str());
    rig.window.share = [&rig]() -> SmbFileSystem& { return rig.fs.Share(); };
    rig.window.start_folder = rig.server.Address("a b");
    rig.window.Start();
    // The listed files of the share's folder into a local folder.
    std::string local = rig.window.tree.MakeFolder("copied");
    rig.window.picker.answers.push_back(local);
    rig.window.toolbar().zToolButton[6]->click();
    QCOMPARE(rig.window.messages.texts, std::vector<std::string>({kCopyDoneMessage}));
    QCOMPARE(ReadBytes(local + "/c d.txt"), std::string("x"));
    QCOMPARE(ReadBytes(local + "/x.htm"), std::string("x"));
    // A local folder's files onto the share.
    std::string in = rig.server.SharePath("in");
    std::filesystem::create_directory(in);
    QCOMPARE(chown(in.c_str(), SmbServer::kUid, SmbServer::kUid), 0);
    rig.window.tree.MakeFile("mine/n.txt", "n");
    rig.window.picker.answers.push_back(rig.window.tree.Path("mine"));
    rig.window.folder().Command1->click();
    QCOMPARE(rig.window.form().session().view.Dir1Path(), rig.window.tree.Path("mine"));
    rig.window.picker.answers.push_back(rig.server.Address("in"));
    rig.window.toolbar().zToolButton[6]->click();
    QCOMPARE(rig.window.messages.texts.back(), std::string(kCopyDoneMessage));
    QCOMPARE(ReadBytes(in + "/n.txt"), std::string("n"));
  }

  void PageLinksAreShareAddressesHandedToTheDesktop() {
    ShareRig rig;
    QVERIFY2(rig.server.Running(), rig.server.Problem().c_str());
    rig.window.start_folder = rig.server.Address("a b");
    rig.window.Start();
    QWebEngineView* view = rig.window.form().page_viewer()->WebBrowser1;
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    rig.window.toolbar().zToolButton[3]->click();  // the folder's page
    QVERIFY(WaitForLoad(loaded));
    QVariant href = RunScript(view, "document.links.length ? document.links[0].href : ''");
    std::string link =
        "smb://127.0.0.1:" + std::to_string(rig.server.port()) + "/files/a%20b/c%20d.txt";
    QCOMPARE(QUrl(href.toString()).toString(QUrl::FullyEncoded).toStdString(), link);
    QVERIFY(HoverAndClick(view, 0));
    QTRY_VERIFY_WITH_TIMEOUT(
        !rig.window.desktop.opened.empty() || !rig.window.messages.texts.empty(), 20000);
    QCOMPARE(rig.window.messages.texts, std::vector<std::string>());
    QCOMPARE(rig.window.desktop.opened, std::vector<std::string>({link}));
    QCOMPARE(rig.window.messages.texts, std::vector<std::string>());
  }

  void FolderPickerTakesATypedShareAddress_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("smb://") << "smb://srv/share/a/../b"
                            << "smb://srv/share/b";
    QTest::newRow("backslashes") << "\\\\srv\\share\\b"
                                 << "//srv/share/b";
  }
  void FolderPickerTakesATypedShareAddress() {
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QWidget owner;
    QtFolderPicker picker(&owner);
    OnModalFileDialog([typed](QFileDialog* box) {
      auto* name = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name != nullptr);
      name->setText(typed);
      QTest::keyClick(name, Qt::Key_Return);
    });
    QCOMPARE(QString::fromStdString(picker.BrowseFolder(TestHome())), chosen);
    // Opened on a share's folder, the address is there to take.
    OnModalFileDialog([](QFileDialog* box) { QTest::keyClick(box, Qt::Key_Return); });
    QCOMPARE(picker.BrowseFolder("smb://srv/share/b"), std::string("smb://srv/share/b"));
  }

  // The server stops answering in the middle of the list's walk: Cancel is
  // taken while the walk waits, and the walk ends with the cancel message
  // and nothing skipped, long before the requests' own timeout (90 s here,
  // so that only the Cancel can end it, and a walk that the Cancel does not
  // end fails here rather than at the test's own time limit). Once the
  // server answers again, the next walk lists the whole tree.
  void CancelEndsAWalkWhoseServerStoppedAnswering() {
    ShareRig rig(90000);
    QVERIFY2(rig.server.Running(), rig.server.Problem().c_str());
    // More folders than the window's walk reads ahead, so that it has to
    // wait for the server once it stopped.
    constexpr int kFolders = 60;
    for (int i = 0; i < kFolders; ++i) {
      std::string path = rig.server.SharePath("t/f" + std::to_string(100 + i) + "/x.txt");
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path) << "x";
    }
    rig.window.start_folder = rig.server.Address("t");
    rig.window.Start();
    Session& session = rig.window.form().session();
    const std::string start = session.view.Dir1Path();
    QPushButton* cancel = rig.window.toolbar().Command3;

    QElapsedTimer clock;
    qint64 cancel_shown_ms = -1;
    rig.window.messages.on_show = [&](const std::string& text) {
      if (text == kCancelMessage) cancel_shown_ms = clock.elapsed();
    };
    // At the walk's first folder the server stops; the click comes a little
    // after the walk began to wait for a folder, through the event loop.
    bool paused = false;
    bool clicked = false;
    std::function<void()> inner = session.yield;
    std::function<void()> inner_waiting = session.yield_while_waiting;
    session.yield = [&] {
      if (!paused) {
        paused = true;
        rig.server.Pause();
      }
      inner();
    };
    session.yield_while_waiting = [&] {
      if (paused && !clicked) {
        clicked = true;
        QTimer::singleShot(100, cancel, [cancel] { cancel->click(); });
      }
      inner_waiting();
    };
    clock.start();
    rig.window.toolbar().zToolButton[4]->click();  // the list
    qint64 walk_ms = clock.elapsed();
    rig.server.Resume();
    session.yield = inner;
    session.yield_while_waiting = inner_waiting;

    QVERIFY(clicked);
    QCOMPARE(rig.window.messages.texts, std::vector<std::string>({std::string(kCancelMessage)}));
    // Deadlines far below the requests' timeout, not speed measurements.
    QVERIFY2(cancel_shown_ms >= 0 && cancel_shown_ms < 30000,
             qPrintable(QString::number(cancel_shown_ms)));
    QVERIFY2(walk_ms < 30000, qPrintable(QString::number(walk_ms)));
    QVERIFY(!rig.window.Command3Shown());
    QCOMPARE(session.view.Dir1Path(), start);
    QVERIFY(rig.window.form().all_files().Count() < std::size_t{kFolders});

    rig.window.messages.texts.clear();
    rig.window.toolbar().zToolButton[4]->click();
    QCOMPARE(rig.window.messages.texts, std::vector<std::string>());
    QCOMPARE(rig.window.form().all_files().Count(), std::size_t{kFolders});
  }
};

}  // namespace velmora::testing

VELMORA_UI_TEST_MAIN(velmora::testing::WindowShareTest)
#include "window_share_test.moc"
