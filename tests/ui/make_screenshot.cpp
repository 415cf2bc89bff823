// Makes docs/screenshot.png: the real window under an X server (xvfb-run),
// showing FOLDER on the folder page while the list command walks it (the
// count beside the Cancel button), its all-files list on the list page after
// the tree page command has marked the viewer's tab, and, in the window
// enlarged, the tree page in the page viewer with the find bar open, the
// three side by side.
//   xvfb-run -s "-screen 0 1280x800x24" make_screenshot OUT.png FOLDER [FIND]
// The settings and the page file go to a temporary folder.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/settings_store.h"
#include "ui/widgets/app_setup.h"
#include "ui/widgets/list_page.h"
#include "ui/widgets/page_viewer.h"
#include "ui/widgets/tab_form.h"
#include "ui/widgets/tab_strip.h"
#include "ui/widgets/toolbar.h"

using namespace velmora;

namespace {

QImage Shot(QWidget& window) {
  QCoreApplication::processEvents();
  QTest::qWait(400);
  QRect frame = window.frameGeometry();
  return window.screen()
      ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
      .toImage();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: make_screenshot OUT.png FOLDER [FIND]\n");
    return 2;
  }
  QTemporaryDir temp;
  qputenv("XDG_CONFIG_HOME", (temp.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (temp.path() + "/data").toUtf8());
  PrepareWebEngine();
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  SetUpJapanese(app);

  IniSettingsStore store((temp.path() + "/Velmora.ini").toStdString());
  store.Write({{{"Path", "File"}, argv[2]}});
  AppServices real;
  TabFormServices services = real.Services();
  services.store = &store;
  services.page_path = (temp.path() + "/tempHTML.html").toStdString();
  // The count drawn at every folder: the walk is over long before 100 ms.
  services.progress_interval_ms = 0;
  TabForm window(std::move(services));
  real.SetOwner(&window);
  window.move(24, 24);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;

  // The folder page in the middle of the list walk, at its fourth folder.
  std::optional<QImage> walking;
  Session& session = window.session();
  std::function<void()> yield = session.yield;
  session.yield = [&] {
    yield();
    if (!walking && session.progress.folders >= 4) walking = Shot(window);
  };
  window.toolbar()->zToolButton[4]->click();
  session.yield = yield;
  if (!walking) walking = Shot(window);
  QImage folder = *walking;
  QListView* list = window.list_page()->AllFileList;
  list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
  QSignalSpy loaded(window.page_viewer()->WebBrowser1, &QWebEngineView::loadFinished);
  window.toolbar()->zToolButton[2]->click();
  if (!loaded.wait(20000)) return 1;
  QImage listed = Shot(window);
  window.resize(window.size() * 3 / 2);
  QTest::qWait(200);
  QTabBar* tabs = window.tab_strip()->tabs();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  FindBar* find = window.page_viewer()->Find;
  QSignalSpy found(find, &FindBar::Found);
  find->Open();
  find->Text->setText(QString::fromLocal8Bit(argc > 3 ? argv[3] : ".jp"));
  found.wait(5000);
  QImage page = Shot(window);

  const int gap = 12;
  QImage out(folder.width() + listed.width() + page.width() + gap * 4,
             std::max({folder.height(), listed.height(), page.height()}) + gap * 2,
             QImage::Format_RGB32);
  out.fill(QColor(0xd8, 0xdc, 0xe2));
  QPainter painter(&out);
  int x = gap;
  for (const QImage& shot : {folder, listed, page}) {
    painter.drawImage(x, gap, shot);
    x += shot.width() + gap;
  }
  painter.end();
  return out.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
