// The main window: start-up with and without stored settings, saving on
// close, page switching, the folder view's controls and the day window.
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include "ui/widgets/app_setup.h"
#include "ui/widgets/dir_list_model.h"
#include "ui/widgets/twips.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

QStringList ComboItems(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The literal date has to stay the date of kNow, from which the window counts. A negative count
// gives a later day: -1 is 2025-06-16.
QDate DaysBeforeNow(int days) { return QDate(2025, 6, 15).addDays(-days); }

}  // namespace

// QTest runs the private slots as tests, and a slot ending in _data supplies the rows for its
// namesake. The slots that open a window build their own WindowRig and so their own tree.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void StartUpWithAnEmptyStore() {
    // The file has to exist before Start, since the home folder is listed during start-up and its
    // rows are compared below without a refresh.
    tree_home_file();
    WindowRig rig;
    rig.Start();
    TabForm& form = rig.form();
    FolderPage& page = rig.folder();

    QCOMPARE(form.windowTitle(), QStringLiteral("Velmora（ファイル一覧マネージャー）"));
    QCOMPARE(form.size(), TwipSize(5310, 4590));
    QCOMPARE(form.minimumSize(), TwipSize(5310, 4590));  // larger only
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));

    // Page 0 shows, the Cancel button is hidden and Esc does nothing.
    QVERIFY(form.page(0)->isVisibleTo(&form));
    QCOMPARE(form.page(0)->pos(), TwipPoint(120, 120));
    QVERIFY(!form.page(1)->isVisibleTo(&form));
    QVERIFY(!form.page(2)->isVisibleTo(&form));
    QVERIFY(!rig.Command3Shown());
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(rig.messages.texts.empty());
    QCOMPARE(form.tab_strip()->tabs()->currentIndex(), 0);

    // The pattern box: "*.*" and its seven entries; the file list uses it.
    QCOMPARE(page.StrFilter->currentText(), QStringLiteral("*.*"));
    QCOMPARE(ComboItems(page.StrFilter),
             QStringList(
                 {"*.*", "*.jp*", "*.htm*", "*.q*", "*.png;*.bmp;*.jp*;*.gif", "*.xls", "*.Doc"}));
    QCOMPARE(form.session().view.File1Pattern(), std::string("*.*"));

    // The folder is the home folder, shown in the path box, not "Text1".
    QCOMPARE(form.session().view.Dir1Path(), TestHome());
    QCOMPARE(page.Text1->text(), Q(TestHome()));
    QCOMPARE(WindowRig::Rows(page.File1), QStringList({"home.txt"}));

    // The switch is clear and the pickers, disabled, show today.
    QCOMPARE(page.Check1->checkState(), Qt::Unchecked);
    QVERIFY(!page.FromDays->isEnabled());
    QVERIFY(!page.toDay->isEnabled());
    QCOMPARE(page.FromDays->date(), QDate(2025, 6, 15));
    QCOMPARE(page.toDay->date(), QDate(2025, 6, 15));

    // Hidden for good.
    for (QWidget* hidden :
         {static_cast<QWidget*>(page.Command6), static_cast<QWidget*>(page.Command7),
          static_cast<QWidget*>(rig.toolbar().Command8)})
      QVERIFY(!hidden->isVisibleTo(&form));
    for (int i = 0; i < 8; ++i) QCOMPARE(rig.toolbar().zToolButton[i]->isVisibleTo(&form), i < 5);
  }

  // check is the text stored under On in [Check]. A 2 turns into the partly checked state, in
  // which the pickers are disabled although the stored value stays 2.
  void StartUpWithStoredValues_data() {
    QTest::addColumn<QString>("check");
    QTest::addColumn<bool>("folder_exists");
    QTest::addColumn<Qt::CheckState>("state");
    QTest::addColumn<bool>("pickers");
    QTest::newRow("ticked") << "1" << true << Qt::Checked << true;
    QTest::newRow("grayed keeps the filter on, pickers off")
        << "2" << true << Qt::PartiallyChecked << false;
    QTest::newRow("stored folder deleted") << "1" << false << Qt::Checked << true;
  }
  // Stores a folder, a switch value, two day counts and a pattern, then checks which of them the
  // window takes over. In the last row the stored folder is never made, so start-up falls back to
  // the home folder while the switch and the counts still apply.
  void StartUpWithStoredValues() {
    QFETCH(QString, check);
    QFETCH(bool, folder_exists);
    QFETCH(Qt::CheckState, state);
    QFETCH(bool, pickers);
    WindowRig rig;
    std::string folder = rig.tree.Path("stored");
    if (folder_exists) {
      rig.File("stored/one.htm");
      rig.File("stored/two.txt");
    }
    rig.WriteSettings("[Path]\nFile=" + folder + "\n[Check]\nOn=" + check.toStdString() +
                      "\n[DAY]\nFrom=3\nAbout=10\n[FILTER]\nFILTER=*.txt\n");
    rig.Start();
    FolderPage& page = rig.folder();
    Session& session = rig.form().session();

    std::string shown = folder_exists ? folder : TestHome();
    QCOMPARE(session.view.Dir1Path(), shown);
    QCOMPARE(session.view.File1Folder(), shown);
    QCOMPARE(page.Text1->text(), Q(shown));
    QCOMPARE(page.Check1->checkState(), state);
    QCOMPARE(session.day.GetCheckOn(), check.toInt());
    QCOMPARE(page.FromDays->isEnabled(), pickers);
    QCOMPARE(page.toDay->isEnabled(), pickers);
    // The counts go back from kNow whether or not the pickers are enabled: 3 gives 2025-06-12 and
    // 10 gives 2025-06-05.
    QCOMPARE(page.FromDays->date(), DaysBeforeNow(3));
    QCOMPARE(page.toDay->date(), DaysBeforeNow(10));
    QCOMPARE(session.day.GetDayFrom(), 3);
    QCOMPARE(session.day.GetDayAbout(), 10);
    // The stored pattern is replaced by all files at every start.
    QCOMPARE(page.StrFilter->currentText(), QStringLiteral("*.*"));
    if (folder_exists) QCOMPARE(WindowRig::Rows(page.File1), QStringList({"one.htm", "two.txt"}));
  }

  // Changes the folder, switch, dates and pattern through the controls, then closes the window.
  // The folder expected in the file is tree/sub, which differs from both the start folder and the
  // typed text.
  void ClosingSavesTheSettings() {
    WindowRig rig;
    rig.File("tree/sub/a.htm");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("tree") + "\n");
    rig.Start();
    TabForm& form = rig.form();
    FolderPage& page = rig.folder();

    // Into the subfolder with a double-click's request.
    auto* model = static_cast<Dir1Model*>(page.Dir1->model());
    int sub_row = model->CurrentRow() + 1;
    QCOMPARE(model->index(sub_row).data().toString(), QStringLiteral("sub"));
    emit page.Dir1->OpenRequested(sub_row);
    // What is typed into the path box is not saved; File1's folder is.
    page.Text1->setText(QStringLiteral("/somewhere/else"));
    QTest::mouseClick(page.Check1, Qt::LeftButton);
    QVERIFY(page.FromDays->isEnabled());
    page.FromDays->setDate(DaysBeforeNow(3));
    page.toDay->setDate(DaysBeforeNow(14));
    page.StrFilter->setEditText(QStringLiteral("*.htm"));

    QSignalSpy unloaded(&form, &TabForm::Unloaded);
    QVERIFY(form.close());
    QCOMPARE(unloaded.count(), 1);
    // A second store opened on the same path shows that the values reached the file and not just
    // the window's own store. value_or turns a missing key into an empty text, so it shows up as a
    // failed comparison.
    IniSettingsStore stored(rig.SettingsPath());
    QCOMPARE(stored.Read("Path", "File").value_or(""), rig.tree.Path("tree/sub"));
    QCOMPARE(stored.Read("Check", "On").value_or(""), std::string("1"));
    QCOMPARE(stored.Read("DAY", "From").value_or(""), std::string("3"));
    QCOMPARE(stored.Read("DAY", "About").value_or(""), std::string("14"));
    QCOMPARE(stored.Read("FILTER", "FILTER").value_or(""), std::string("*.htm"));
    QVERIFY(rig.messages.texts.empty());
  }

  // Measures the widgets before and after the window grows and compares the differences, so no
  // absolute position is written down. The rest checks the lower size limit and that a second
  // window started from the saved settings has the same layout.
  void EnlargedWindowGrowsItsListsAndKeepsItsSize() {
    WindowRig rig;
    rig.File("w/a.htm");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("w") + "\n");
    rig.Start();
    TabForm& form = rig.form();
    FolderPage& folder = rig.folder();
    ListPage& list = *form.list_page();
    PageViewer& viewer = *form.page_viewer();
    const QSize designed = form.size();

    // Where everything lies, each page shown in turn (a hidden page is laid
    // out when it shows).
    struct Place {
      QWidget* widget;
      // The page to show before measuring; -1 marks widgets outside the pages, which need no
      // switch.
      int page;
      QRect rect;  // in the window
    };
    std::vector<Place> places = {
        {folder.Text1, 0, {}},
        {folder.Command1, 0, {}},
        {folder.Dir1, 0, {}},
        {folder.File1, 0, {}},
        {folder.Frame1, 0, {}},
        {folder.StrFilter, 0, {}},
        {list.AllFileList, 1, {}},
        {list.FileListBut, 1, {}},
        {viewer.WebBrowser1, 2, {}},
        {viewer.WebCtrlButton[0], 2, {}},
        {viewer.WebCtrlButton[1], 2, {}},
        {viewer.WebCtrlButton[2], 2, {}},
        {form.toolbar(), -1, {}},
        {form.toolbar()->zToolButton[3], -1, {}},
        {form.tab_strip()->tabs(), -1, {}},
    };
    // The rectangles come back in the order of places, so an index means the same widget before
    // and after. mapTo gives positions in the form's coordinates, because the widgets have
    // different parents.
    auto measure = [&] {
      std::vector<QRect> rects;
      for (const Place& place : places) {
        if (place.page >= 0) form.ShowTabFrame(place.page);
        rects.push_back(QRect(place.widget->mapTo(&form, QPoint(0, 0)), place.widget->size()));
      }
      form.ShowTabFrame(0);
      return rects;
    };
    std::vector<QRect> before = measure();

    const QSize growth(150, 100);
    form.resize(designed + growth);
    // A resize may take effect only once the event loop has run, so the size is polled before the
    // second measurement.
    QTRY_COMPARE(form.size(), designed + growth);
    std::vector<QRect> after = measure();
    // A widget missing from places yields null rectangles, which the isNull check below reports
    // under the widget's name.
    auto moved = [&](QWidget* widget) {
      for (std::size_t i = 0; i < places.size(); ++i)
        if (places[i].widget == widget) return std::pair(before[i], after[i]);
      return std::pair(QRect(), QRect());
    };
    // With dx at 150 and dy at 100, File1 is expected to move 75 to the right and grow by 75, so
    // its right edge travels the full 150 while Dir1 takes the other 75.
    const int dx = growth.width(), dy = growth.height();
    // What grows: the lists and the viewer (the two lists of the folder page
    // share the width), the path box with the folder list, the tab strip's
    // band moving to the right edge, the toolbar along the bottom.
    const struct {
      QWidget* widget;
      int x, y, width, height;  // how each changed
    } expected[] = {
        {folder.Text1, 0, 0, dx / 2, 0},
        {folder.Command1, dx / 2, 0, 0, 0},
        {folder.Dir1, 0, 0, dx / 2, dy},
        {folder.File1, dx / 2, 0, dx / 2, dy},
        {folder.Frame1, 0, dy, 0, 0},
        {folder.StrFilter, dx / 2, dy, dx / 2, 0},
        {list.AllFileList, 0, 0, dx, dy},
        {list.FileListBut, dx, dy, 0, 0},
        {viewer.WebBrowser1, 0, 0, dx, dy},
        {viewer.WebCtrlButton[0], 0, dy, 0, 0},
        {viewer.WebCtrlButton[1], 0, dy, 0, 0},
        {viewer.WebCtrlButton[2], dx, dy, 0, 0},
        {form.toolbar(), 0, dy, dx, 0},
        {form.toolbar()->zToolButton[3], 0, dy, 0, 0},
        {form.tab_strip()->tabs(), dx, 0, 0, dy},
    };
    for (const auto& e : expected) {
      auto [was, is] = moved(e.widget);
      QString name = e.widget->objectName();
      QVERIFY2(!was.isNull(), qPrintable(name));
      QCOMPARE(is.x() - was.x(), e.x);
      QCOMPARE(is.y() - was.y(), e.y);
      QCOMPARE(is.width() - was.width(), e.width);
      QCOMPARE(is.height() - was.height(), e.height);
    }
    // Never below the designed size.
    form.resize(designed / 2);
    QTRY_COMPARE(form.size(), designed);
    form.resize(designed + growth);
    QTRY_COMPARE(form.size(), designed + growth);

    // The size is saved with the settings and the next run starts at it,
    // laid out as the enlarged window was.
    QVERIFY(form.close());
    IniSettingsStore stored(rig.SettingsPath());
    QCOMPARE(stored.Read("Window", "Width").value_or(""), std::to_string(designed.width() + dx));
    QCOMPARE(stored.Read("Window", "Height").value_or(""), std::to_string(designed.height() + dy));
    // Each rig has a settings file in its own tree, so the saved text is carried over as it
    // stands. The first rig has to stay alive: its tree holds the folder named in that text, and
    // its closed form is still asked for its geometry below.
    std::ifstream saved(rig.SettingsPath(), std::ios::binary);
    std::string ini((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());

    WindowRig next;
    next.WriteSettings(ini);
    next.Start();
    QCOMPARE(next.form().size(), designed + growth);
    QCOMPARE(next.folder().File1->geometry(), folder.File1->geometry());
    QCOMPARE(next.form().toolbar()->geometry(), form.toolbar()->geometry());
  }

  // Width and height are limited one by one: 400 by 100 keeps the 400 and only raises the height
  // to the designed one. A value that is no number discards both, so the 500 next to the word wide
  // is not used.
  void StoredWindowSizeOutsideItsBoundsIsBroughtInside() {
    const QSize designed = TwipSize(5310, 4590);
    const struct {
      const char* stored;
      QSize expected;  // an empty one: the screen's space
    } cases[] = {
        {"", designed},
        {"Width=100\nHeight=100\n", designed},
        {"Width=400\nHeight=100\n", QSize(400, designed.height())},
        {"Width=wide\nHeight=500\n", designed},
        {"Width=100000\nHeight=100000\n", QSize()},
    };
    for (const auto& c : cases) {
      WindowRig rig;
      rig.WriteSettings(std::string("[Window]\n") + c.stored);
      rig.Start();
      QSize space = rig.form().screen()->availableGeometry().size();
      // An empty expected size marks the case that is cut to the screen's free area, known only at
      // run time. expandedTo keeps the designed size as the lower limit on a screen smaller than
      // the window.
      QCOMPARE(rig.form().size(), c.expected.isEmpty() ? space.expandedTo(designed) : c.expected);
    }
  }

  // The tab bar's current index and the visible page are two separate states: a click on a tab
  // sets both, ShowTabFrame switches the page alone.
  void TabsShowPagesWithoutMovingTheMark() {
    WindowRig rig;
    rig.Start();
    TabForm& form = rig.form();
    QTabBar* tabs = form.tab_strip()->tabs();
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("設定"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("TXT一覧"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("ＨＴＭＬ一覧"));

    // A click on the third tab shows page 2; the others are parked below.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QCOMPARE(tabs->currentIndex(), 2);
    QVERIFY(form.page(2)->isVisibleTo(&form));
    QCOMPARE(form.page(2)->pos(), TwipPoint(120, 120));
    for (int i : {0, 1}) {
      QVERIFY(!form.page(i)->isVisibleTo(&form));
      // 5000 twips is more than the designed height of 4590, so a parked page lies outside the
      // window's area at that size.
      QCOMPARE(form.page(i)->y(), Twips(5000));
    }
    QCOMPARE(form.page(0)->x(), Twips(120));
    QCOMPARE(form.page(1)->x(), Twips(600));

    // A command's ShowTabFrame leaves the mark; a click on the marked tab
    // still shows its page.
    form.ShowTabFrame(1);
    QVERIFY(form.page(1)->isVisibleTo(&form));
    QCOMPARE(tabs->currentIndex(), 2);
    // QTabBar reports no change of index when the current tab is clicked again, so the page comes
    // back only if the click itself is handled.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QVERIFY(form.page(2)->isVisibleTo(&form));
    QVERIFY(!form.page(1)->isVisibleTo(&form));
  }

  // Rows run from the root through the parents to the open folder at CurrentRow(), and its
  // subfolders follow. Rows are therefore found by their distance from CurrentRow(), whatever the
  // depth of the temporary tree.
  void FolderListFromTheRootDown() {
    WindowRig rig;
    rig.File("top/Beta/x.txt");
    rig.File("top/alpha/y.txt");
    rig.File("top/z.htm");
    rig.tree.MakeFolder("top/gone");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("top") + "\n");
    rig.Start();
    FolderPage& page = rig.folder();
    auto* model = static_cast<Dir1Model*>(page.Dir1->model());

    // The path's folders from the root, then the subfolders, case ignored.
    QStringList rows = WindowRig::Rows(page.Dir1);
    QCOMPARE(rows.first(), QStringLiteral("/"));
    QCOMPARE(rows.mid(model->CurrentRow()), QStringList({"top", "alpha", "Beta", "gone"}));
    QCOMPARE(page.Dir1->currentIndex().row(), model->CurrentRow());
    QCOMPARE(model->PathAt(0), std::string("/"));

    // A double-click opens a subfolder; File1 and Text1 follow.
    QRect alpha = page.Dir1->visualRect(model->index(model->CurrentRow() + 1));
    QTest::mouseDClick(page.Dir1->viewport(), Qt::LeftButton, {}, alpha.center());
    QCOMPARE(rig.form().session().view.Dir1Path(), rig.tree.Path("top/alpha"));
    QCOMPARE(WindowRig::Rows(page.File1), QStringList({"y.txt"}));
    QCOMPARE(page.Text1->text(), Q(rig.tree.Path("top/alpha")));

    // A folder of the path goes back up.
    emit page.Dir1->OpenRequested(model->CurrentRow() - 1);
    QCOMPARE(rig.form().session().view.Dir1Path(), rig.tree.Path("top"));

    // A folder that vanished is reported; the view stays.
    RemoveTree(rig.tree.Path("top/gone"));
    // Below top come alpha, Beta and gone, so + 3 is gone. The list was read before the folder was
    // removed and still has its row.
    emit page.Dir1->OpenRequested(model->CurrentRow() + 3);
    QCOMPARE(rig.form().session().view.Dir1Path(), rig.tree.Path("top"));
    QCOMPARE(rig.messages.texts.size(), std::size_t(1));
    QVERIFY(rig.messages.texts[0].find(rig.tree.Path("top/gone")) != std::string::npos);
  }

  void TypingAPatternRefreshesTheFileListPerKey() {
    WindowRig rig;
    rig.File("f/a.x");
    rig.File("f/b.xy");
    rig.File("f/noext");
    rig.WriteSettings("[Path]\nFile=" + rig.tree.Path("f") + "\n");
    rig.Start();
    FolderPage& page = rig.folder();
    Session& session = rig.form().session();
    page.StrFilter->lineEdit()->clear();

    struct Step {
      char key;
      const char* pattern;
      QStringList files;
    };
    // The keys add up from step to step. *. matches none of the three names, as none ends in a
    // dot, and *.x leaves out b.xy because the pattern has to cover the whole name.
    const Step steps[] = {
        {'*', "*", {"a.x", "b.xy", "noext"}}, {'.', "*.", {}}, {'x', "*.x", {"a.x"}}};
    for (const Step& step : steps) {
      QTest::keyClick(page.StrFilter->lineEdit(), step.key);
      QCOMPARE(session.view.File1Pattern(), std::string(step.pattern));
      QCOMPARE(WindowRig::Rows(page.File1), step.files);
    }
    // Picking an entry of the list sets the pattern too.
    page.StrFilter->setCurrentIndex(page.StrFilter->findText(QStringLiteral("*.*")));
    QCOMPARE(session.view.File1Pattern(), std::string("*.*"));
    // noext is among the three, so *.* stands for all files and not just for names with a dot.
    QCOMPARE(WindowRig::Rows(page.File1).size(), 3);
  }

  // Follows the switch and the pickers through to the session's DayWindow. Dates become counts of
  // days before kNow, so 2025-06-08 is kept as 7 and today as 0.
  void DayWindowControls() {
    WindowRig rig;
    rig.Start();
    FolderPage& page = rig.folder();
    DayWindow& day = rig.form().session().day;

    QTest::mouseClick(page.Check1, Qt::LeftButton);
    QCOMPARE(day.GetCheckOn(), 1);
    QVERIFY(page.FromDays->isEnabled() && page.toDay->isEnabled());
    QVERIFY(page.FromDays->calendarPopup());

    page.FromDays->setDate(DaysBeforeNow(7));
    page.toDay->setDate(DaysBeforeNow(0));
    QCOMPARE(day.GetDayFrom(), 7);
    QCOMPARE(day.GetDayAbout(), 0);
    // A date after today leaves the count as it was.
    page.FromDays->setDate(DaysBeforeNow(-1));
    QCOMPARE(day.GetDayFrom(), 7);

    QTest::mouseClick(page.Check1, Qt::LeftButton);
    QCOMPARE(day.GetCheckOn(), 0);
    QVERIFY(!page.FromDays->isEnabled() && !page.toDay->isEnabled());
  }

  void DateFieldsShowTheWholeDateAndTakeTypedDigits() {
    WindowRig rig;
    rig.Start();
    FolderPage& page = rig.folder();
    // A disabled field takes neither clicks nor keys, so the switch has to be ticked first.
    QTest::mouseClick(page.Check1, Qt::LeftButton);
    for (DateField* field : {page.FromDays, page.toDay}) {
      // The designed size, the calendar, and the widest date within it.
      QCOMPARE(field->size(), TwipSize(1455, 255));
      QVERIFY(field->calendarPopup());
      QVERIFY2(field->WidestDateWidth() <= field->TextRoom(),
               qPrintable(
                   QStringLiteral("%1 > %2").arg(field->WidestDateWidth()).arg(field->TextRoom())));
      QLineEdit* edit = field->findChild<QLineEdit*>();
      field->setDate(QDate(2025, 6, 10));
      QCOMPARE(edit->text(), QStringLiteral("2025/06/10"));

      // A click on a part selects it; digits replace it.
      auto click_on = [&](int from) {
        int x = 2 + edit->fontMetrics().horizontalAdvance(edit->text().left(from)) + 2;
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
      };
      click_on(1);
      QCOMPARE(edit->selectedText(), QStringLiteral("2025"));
      QTest::keyClicks(field, "2024");
      QCOMPARE(field->date(), QDate(2024, 6, 10));
      click_on(8);
      QCOMPARE(edit->selectedText(), QStringLiteral("10"));
      QTest::keyClicks(field, "03");
      QCOMPARE(field->date(), QDate(2024, 6, 3));
      QCOMPARE(edit->text(), QStringLiteral("2024/06/03"));
      // Tab into the field selects its first part, as in any date field.
      field->clearFocus();
      // setFocus does nothing on a widget that already has the focus, which is why the focus is
      // cleared first.
      field->setFocus(Qt::TabFocusReason);
      QTest::keyClicks(field, "2023");
      QCOMPARE(field->date(), QDate(2023, 6, 3));
    }
    // The day counts followed what was typed.
    DayWindow& day = rig.form().session().day;
    // The last date typed is 2023-06-03, so the count is 743: 731 days to 2025-06-03, with the
    // leap day of 2024 among them, and 12 more.
    QCOMPARE(day.GetDayFrom(), static_cast<int>(QDate(2023, 6, 3).daysTo(QDate(2025, 6, 15))));
  }

  // translate returns its source text when no translation is loaded, so a missing one would give
  // Cancel back. A default QLocale takes the application's default locale, which has to be set
  // before the tests run.
  void JapaneseForQtsOwnTexts() {
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    QCOMPARE(QLocale().language(), QLocale::Japanese);
  }

 private:
  // The temporary stream is closed at the end of the statement, so the file is complete when the
  // caller goes on. As this is no slot, QTest does not run it as a test.
  static void tree_home_file() { std::ofstream(TestHome() + "/home.txt") << "x"; }
};

VELMORA_UI_TEST_MAIN(WindowTest)
#include "window_test.moc"
