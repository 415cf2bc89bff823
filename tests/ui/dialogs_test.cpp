// The Qt side of the outside services, driven as a person would: the save
// box, the folder picker, the message box, the About box and the help
// viewer, and the help file that ships with the program.
#include <sys/stat.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <fstream>

#include "ui/commands/help_command.h"
#include "ui/commands/list_commands.h"
#include "ui/commands/toolbar_dispatch.h"
#include "ui/widgets/about_box.h"
#include "ui/widgets/app_setup.h"
#include "ui/widgets/qt_common_dialog.h"
#include "ui/widgets/qt_desktop_opener.h"
#include "ui/widgets/qt_folder_picker.h"
#include "ui/widgets/qt_help_viewer.h"
#include "ui/widgets/qt_message_box.h"
#include "ui/widgets/web_browser.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Runs act on the modal dialog of type T as soon as it shows. act must not
// block: it closes the dialog by posting keys.
template <typename T>
void OnModal(std::function<void(T*)> act) {
  // A modal dialog blocks its caller in an event loop of its own, so the watcher has to be armed
  // before the call that shows the dialog. The timer fires inside that loop and polls until the
  // active modal widget is a T; dialogs of other types are passed over.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      // Stopped before act runs, so that act is called once even if it opens an event loop of its
      // own. The timer is deleted later because this code runs inside its own signal, and the
      // captured act belongs to that connection.
      timer->stop();
      timer->deleteLater();
      act(dialog);
    }
  });
  timer->start();
}

// Posted rather than sent: the call returns at once and the dialog handles the keys after act has
// returned to its loop. Qt owns posted events and deletes them.
void PostKey(QWidget* to, Qt::Key key) {
  QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
  QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

// The name is the one Qt gives the line edit inside its own widget-based file dialog; a native
// dialog has no such child, and the result would be null.
QLineEdit* FileNameEdit(QFileDialog* dialog) {
  return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

}  // namespace

// Qt Test runs each private slot as a test. Those that face a modal dialog arm OnModal first, make
// the blocking call, and then compare what the lambda captured while the dialog was up.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Filter text alternates labels and patterns, split at "|". Semicolons between patterns become
  // spaces and "*.*" becomes "*", so "HTML|*.htm;*.html|ALL|*.*" gives the two entries "HTML
  // (*.htm *.html)" and "ALL (*)".
  void FilterTextBecomesChoices_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("qt_filters");
    QTest::newRow("page") << "HTML|*.htm;*.html|ALL|*.*"
                          << QStringList({"HTML (*.htm *.html)", "ALL (*)"});
    // Labels here carry parentheses themselves, so an entry can end with two groups, of which only
    // the last holds the patterns.
    QTest::newRow("list") << QString::fromUtf8(kListFilter)
                          << QStringList({"テキスト (*.txt)", "ALL (*)", "UTF-8 (BOM付き) (*.txt)",
                                          "Shift_JIS (CP932) (*.txt)"});
    QTest::newRow("label alone offers every name") << "Only" << QStringList({"Only (*)"});
    QTest::newRow("empty") << "" << QStringList();
  }
  void FilterTextBecomesChoices() {
    QFETCH(QString, filter);
    QFETCH(QStringList, qt_filters);
    QCOMPARE(NameFilters(ParseDialogFilter(filter.toStdString())), qt_filters);
  }

  // One dialog object is shown again and again, because the name it keeps between showings is part
  // of what is tested: an accepted name is offered next time, and a cancel clears it.
  void SaveBoxAnsweredThenCancelled() {
    TempTree tree;
    std::string existing = tree.MakeFile("out/existing.html", "old");
    QWidget owner;
    QtCommonDialog dialog(&owner);
    dialog.SetFilter("HTML|*.htm;*.html|ALL|*.*");

    // An existing file is asked about first: "No" keeps the box open on it,
    // "Yes" takes it.
    QStringList filters;
    QString selected;
    int questions = 0;
    // Declared ahead of its body because the two lambdas need each other: choose_existing arms
    // this one, and this one arms choose_existing again after the first "No".
    std::function<void(QMessageBox*)> answer_question;
    auto choose_existing = [&](QFileDialog* box) {
      box->setDirectory(QString::fromStdString(tree.Path("out")));
      FileNameEdit(box)->setText(QStringLiteral("existing.html"));
      PostKey(box, Qt::Key_Return);
      // The Return key is only posted, so the question does not exist yet; the watcher is in place
      // before the save box handles the key and asks.
      OnModal<QMessageBox>(answer_question);
    };
    answer_question = [&](QMessageBox* question) {
      ++questions;
      QVERIFY(question->text().contains(QStringLiteral("existing.html")));
      QAbstractButton* no = question->button(QMessageBox::No);
      QAbstractButton* yes = question->button(QMessageBox::Yes);
      QVERIFY(no && yes);
      // The first question is answered "No" and the second "Yes", which is why the count must be 2
      // when ShowSave returns.
      if (questions == 1) {
        no->click();
        // Back in the save box, still on the name: confirm once more.
        OnModal<QFileDialog>(choose_existing);
      } else {
        yes->click();
      }
    };
    OnModal<QFileDialog>([&](QFileDialog* box) {
      filters = box->nameFilters();
      selected = box->selectedNameFilter();
      choose_existing(box);
    });
    QVERIFY(dialog.ShowSave());
    QCOMPARE(questions, 2);
    QCOMPARE(dialog.FileName(), existing);
    QCOMPARE(ReadBytes(existing), std::string("old"));  // the box itself writes nothing
    QCOMPARE(filters, QStringList({"HTML (*.htm *.html)", "ALL (*)"}));
    QCOMPARE(selected, QStringLiteral("HTML"));  // the first choice, shown by its label
    QCOMPARE(dialog.ChoiceIndex(), std::size_t{0});

    // The next box offers that name; cancelled, it gives nothing.
    QString offered, offered_folder;
    OnModal<QFileDialog>([&](QFileDialog* box) {
      offered = FileNameEdit(box)->text();
      offered_folder = box->directory().absolutePath();
      PostKey(box, Qt::Key_Escape);
    });
    // The stored full path comes back split in two: the file name in the edit field and its folder
    // as the box's directory.
    QVERIFY(!dialog.ShowSave());
    QCOMPARE(dialog.FileName(), std::string());
    QCOMPARE(offered, QStringLiteral("existing.html"));
    QCOMPARE(offered_folder, QString::fromStdString(tree.Path("out")));

    // After a cancel the box starts empty; a new name under the second
    // choice is taken without a question and gets no extension.
    OnModal<QFileDialog>([&](QFileDialog* box) {
      offered = FileNameEdit(box)->text();
      box->setDirectory(QString::fromStdString(tree.Path("out")));
      // Entry 1 is "ALL (*)", so ChoiceIndex must move from 0 to 1, and "plain" must come back
      // without ".htm" added.
      box->selectNameFilter(box->nameFilters().at(1));
      FileNameEdit(box)->setText(QStringLiteral("plain"));
      PostKey(box, Qt::Key_Return);
    });
    QVERIFY(dialog.ShowSave());
    QCOMPARE(offered, QString());
    QCOMPARE(dialog.FileName(), tree.Path("out/plain"));
    QCOMPARE(dialog.ChoiceIndex(), std::size_t{1});

    // The list's choices, whose labels hold parentheses of their own.
    dialog.SetFilter(kListFilter);
    // Three of the four choices share the pattern *.txt, so the pattern cannot tell which was
    // picked; only the entry itself can. Index 3 is the Shift_JIS entry and index 2 the UTF-8 one.
    for (int choice : {3, 2}) {
      QString label;
      OnModal<QFileDialog>([&](QFileDialog* box) {
        box->setDirectory(QString::fromStdString(tree.Path("out")));
        box->selectNameFilter(box->nameFilters().at(choice));
        label = box->selectedNameFilter();
        // Gives list3.txt and then list2.txt. Neither exists in the folder, so no overwrite
        // question interrupts the box.
        FileNameEdit(box)->setText(QStringLiteral("list%1.txt").arg(choice));
        PostKey(box, Qt::Key_Return);
      });
      QVERIFY(dialog.ShowSave());
      QCOMPARE(dialog.ChoiceIndex(), static_cast<std::size_t>(choice));
      QVERIFY2(label.contains(choice == 2 ? QStringLiteral("UTF-8") : QStringLiteral("CP932")),
               qPrintable(label));
    }
  }

  void SaveBoxListsInJapaneseWithColumnsThatFit() {
    TempTree tree;
    tree.MakeFile("out/page.html", "<html></html>", FactTime{{2025, 6, 15}, 9, 5, 0});
    tree.MakeFile("out/twelve.txt", "twelve bytes", FactTime{{2024, 12, 1}, 23, 30, 0});
    tree.MakeFolder("out/sub");
    QWidget owner;
    QtCommonDialog dialog(&owner);
    dialog.SetFilter("ALL|*.*");
    // Each file's row as the box shows it, and whether every text fits.
    QMap<QString, QStringList> rows;
    QStringList cut;
    OnModal<QFileDialog>([&](QFileDialog* box) {
      box->setDirectory(QString::fromStdString(tree.Path("out")));
      // The file dialog's model reads a folder in the background, so the rows arrive some time
      // after setDirectory. The timer is a child of the box and cannot outlive it.
      auto* poll = new QTimer(box);
      poll->setInterval(20);
      // box and poll are captured by value because the enclosing lambda has returned by the time
      // this fires; rows and cut belong to the test function, which is still waiting in ShowSave.
      QObject::connect(poll, &QTimer::timeout, box, [&, box, poll] {
        auto* view = box->findChild<QTreeView*>(QStringLiteral("treeView"));
        QAbstractItemModel* model = view->model();
        QModelIndex root = view->rootIndex();
        // The folder holds page.html, twelve.txt and sub, so fewer than three rows means that
        // loading is still under way.
        if (model->rowCount(root) < 3) return;
        poll->stop();
        for (int row = 0; row < model->rowCount(root); ++row) {
          QStringList texts;
          // The columns are name, size, type and date, in that order; the checks below use 1 and
          // 3, and the name is the key.
          for (int column = 0; column < 4; ++column) {
            QString text = model->index(row, column, root).data().toString();
            texts << text;
            // A column's text fits when the column is at least as wide.
            int needed = view->fontMetrics().horizontalAdvance(text);
            if (view->columnWidth(column) < needed) cut << text;
          }
          rows[texts.first()] = texts;
        }
        PostKey(box, Qt::Key_Escape);
      });
      poll->start();
    });
    QVERIFY(!dialog.ShowSave());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    // The hour has no leading zero but the minute does: 9 hours 5 minutes reads 9:05.
    QCOMPARE(rows.value(QStringLiteral("page.html")).value(3), QStringLiteral("2025/06/15 9:05"));
    QCOMPARE(rows.value(QStringLiteral("twelve.txt")).value(3), QStringLiteral("2024/12/01 23:30"));
    // The contents "twelve bytes" are 12 characters long, one byte each.
    QCOMPARE(rows.value(QStringLiteral("twelve.txt")).value(1), QStringLiteral("12 バイト"));
    // A folder shows no size.
    QCOMPARE(rows.value(QStringLiteral("sub")).value(1), QString());
  }

  void FolderPickerAnsweredAndCancelled() {
    TempTree tree;
    // The non-ASCII name also checks that the path survives the trip from std::string to QString
    // and back.
    std::string folder = tree.MakeFolder("日本語のフォルダ");
    QWidget owner;
    QtFolderPicker picker(&owner);
    // It opens on the folder it is given.
    QString opened_on;
    OnModal<QFileDialog>([&](QFileDialog* box) {
      QVERIFY(box->fileMode() == QFileDialog::Directory);
      opened_on = box->directory().absolutePath();
      PostKey(box, Qt::Key_Return);
    });
    QCOMPARE(picker.BrowseFolder(folder), folder);
    QCOMPARE(opened_on, QString::fromStdString(folder));

    OnModal<QFileDialog>([&](QFileDialog* box) {
      // The root's path is nothing but a slash, so it must come back whole.
      box->setDirectory(QStringLiteral("/"));
      PostKey(box, Qt::Key_Return);
    });
    QCOMPARE(picker.BrowseFolder(folder), std::string("/"));

    // A folder that is gone opens the home folder; a cancel gives nothing.
    OnModal<QFileDialog>([&](QFileDialog* box) {
      opened_on = box->directory().absolutePath();
      PostKey(box, Qt::Key_Escape);
    });
    QCOMPARE(picker.BrowseFolder(tree.Path("gone")), std::string());
    QCOMPARE(opened_on, QString::fromStdString(TestHome()));
  }

  void MessageBoxHasTheCaptionAndOneOkButton() {
    QWidget owner;
    QtMessageBox messages(&owner);
    QString title, text;
    int buttons = 0;
    QString ok_text;
    OnModal<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      buttons = box->buttons().size();
      // Without an OK button the text stays empty, and the check after the box has closed fails
      // instead of the lambda using a null pointer.
      ok_text = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->text() : QString();
      PostKey(box, Qt::Key_Return);
    });
    messages.Show("作業を中止します。");
    QCOMPARE(title, QStringLiteral("Velmora"));
    QCOMPARE(text, QStringLiteral("作業を中止します。"));
    QCOMPARE(buttons, 1);
    QVERIFY(!ok_text.isEmpty());

    // Names in a message are shown as they stand, never as markup.
    Qt::TextFormat format = Qt::AutoText;
    OnModal<QMessageBox>([&](QMessageBox* box) {
      format = box->textFormat();
      text = box->text();
      PostKey(box, Qt::Key_Return);
    });
    // Under Qt::AutoText the <b> tags would make Qt treat the message as rich text and hide them.
    // format starts as AutoText, so the comparison passes only on a value read from the box.
    messages.Show("/tmp/<b>x</b>: 見つかりません");
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(text, QStringLiteral("/tmp/<b>x</b>: 見つかりません"));
  }

  void AboutBoxFromTheToolbar() {
    // The parts are written as plain numbers without padding: 10 stays 10 and 7 stays 7.
    QCOMPARE(VersionLine(1, 2, 10), QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.2.10"));
    QCOMPARE(VersionLine(1, 0, 7), QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.0.7"));
    WindowRig rig;
    rig.Start();
    // Esc the first time, Enter the second: each showing sets its texts anew.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
      QString caption, title, version;
      // Both flags start at the opposite of what is expected, so they pass only if the box was
      // really inspected.
      bool minimise = true, is_default = false;
      OnModal<AboutBox>([&](AboutBox* box) {
        caption = box->windowTitle();
        title = box->lblTitle->text();
        version = box->lblVersion->text();
        minimise =
            box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
        is_default = box->cmdOK->isDefault() && box->cmdOK->text() == QStringLiteral("OK");
        PostKey(box, key);
      });
      // The click returns only once the box has been closed, so the captured texts are ready for
      // the checks that follow.
      rig.toolbar().Command4->click();
      QCOMPARE(caption, QStringLiteral("Velmoraのﾊﾞｰｼﾞｮﾝ情報"));
      QCOMPARE(title, QStringLiteral("Velmora"));
      QCOMPARE(version, QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.2.10"));
      QVERIFY(!minimise);
      QVERIFY(is_default);
      QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
  }

  void DesktopOpenerAsksTheDesktopFirst() {
    // Stand-ins for the desktop's xdg-mime and xdg-open on the PATH: the
    // first names a program for one type only, the second records what it
    // was handed.
    TempTree tree;
    std::string bin = tree.MakeFolder("bin");
    std::string log = tree.Path("opened.log");
    // The script exits with 0 in either case; a type without a program shows only as empty output.
    tree.MakeFile("bin/xdg-mime",
                  "#!/bin/sh\n[ \"$3\" = text/html ] && echo browser.desktop\nexit 0\n");
    tree.MakeFile("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + log + "\n");
    // A script needs its execute bit to be run by name from the PATH.
    chmod(tree.Path("bin/xdg-mime").c_str(), 0755);
    chmod(tree.Path("bin/xdg-open").c_str(), 0755);
    QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin) + ":" + path);
    std::string page = tree.MakeFile("page.html", "<html></html>");
    std::string odd = tree.MakeFile("thing.nothing-opens-this", "x");

    QtDesktopOpener opener;
    QVERIFY(!opener.Open(odd));
    QVERIFY(opener.Open(page));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QString::fromStdString(log)), 10000);
    // The shell creates the log before printf writes to it, so the file existing is not enough;
    // its contents are awaited separately.
    QTRY_VERIFY_WITH_TIMEOUT(!ReadBytes(log).empty(), 10000);
    qputenv("PATH", path);
    // trimmed drops the final newline only at the ends. Had the refused file been handed over too,
    // the log would hold two lines and match neither form.
    QString opened = QString::fromStdString(ReadBytes(log)).trimmed();
    // xdg-open is handed the page alone, as a path or a file URL.
    QVERIFY2(opened == QString::fromStdString(page) ||
                 opened == QUrl::fromLocalFile(QString::fromStdString(page)).toString(),
             qPrintable(opened));
  }

  void HelpViewerShowsTheShippedHelpFile() {
    // The help file beside the program explains every command.
    RealFileSystem();
    std::string help = FindHelpFile(RealFileSystem(), {VELMORA_BUILT_HELP_DIR});
    QVERIFY(!help.empty());
    std::string text = ReadBytes(help);
    // The search runs over the raw HTML bytes, so the "<<" and ">>" buttons are looked up in their
    // escaped form.
    for (const char* command : {"参照",
                                "表示ファイルの制限",
                                "キャンセル",
                                "保存",
                                "&lt;&lt;",
                                "&gt;&gt;",
                                "エクセルへ出力（含むサブフォルダ）",
                                "エクセルへ出力（サブフォルダなし）",
                                "HTMLへ出力（含むサブフォルダ）",
                                "HTMLへ出力（サブフォルダなし）",
                                "テキスト出力（含むサブフォルダ）",
                                "バージョン情報",
                                "ヘルプ",
                                "設定",
                                "TXT一覧",
                                "ＨＴＭＬ一覧",
                                "Ctrl＋F",
                                "既定のブラウザで開く",
                                "フォルダを開く",
                                "F1",
                                "Ctrl＋C",
                                "UTF-8 (BOM付き)",
                                "Shift_JIS (CP932)",
                                "velmora --help"})
      QVERIFY2(text.find(command) != std::string::npos, command);

    QWidget owner;
    QtHelpViewer viewer(&owner);
    viewer.ShowHelp(help);
    QVERIFY(viewer.window() && viewer.window()->isVisible());
    QSignalSpy loads(viewer.view(), &QWebEngineView::loadFinished);
    // Loading is asynchronous, so the address and title are read only after loadFinished has
    // arrived, and its argument tells whether the load succeeded.
    QVERIFY(loads.wait(20000));
    QVERIFY(loads.first().at(0).toBool());
    QCOMPARE(viewer.view()->url(), ViewerUrl(help));
    QVERIFY(viewer.view()->title().contains(QStringLiteral("Velmora")));
  }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output is included below, after the
// definition it depends on.
VELMORA_UI_TEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
