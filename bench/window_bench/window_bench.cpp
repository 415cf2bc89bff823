// The page viewer on a big tree: the time from a click on the tree-page
// command (zToolButton(2)) to the page shown, and the browser engine's
// memory for it. The window is the real one with the page viewer in front;
// only what a person would answer is left out (messages go to standard
// error). Each run prints one line:
//   run N  walk+write S s  loaded S s  laid out S s  renderer RSS M MiB (peak M MiB)  links N
// "walk+write" is the click itself (the walk and the page file), "loaded"
// adds the engine's load of the page, "laid out" adds a layout of the whole
// page forced from a script, which is when every link has its place.
//
//   window_bench FOLDER [RUNS]     (QT_QPA_PLATFORM=offscreen by default)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/quiet_window.h"
#include "platform/settings_store.h"
#include "ui/app_setup.h"
#include "ui/page_viewer.h"
#include "ui/tab_form.h"
#include "ui/toolbar.h"

using namespace velmora;

namespace {

// VmRSS and VmHWM of a process, in MiB.
std::pair<double, double> Memory(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  double rss = 0, peak = 0;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string key;
    double kib = 0;
    fields >> key >> kib;
    if (key == "VmRSS:") rss = kib / 1024;
    if (key == "VmHWM:") peak = kib / 1024;
  }
  return {rss, peak};
}

QVariant RunScript(QWebEngineView* view, const QString& script) {
  QVariant result;
  bool done = false;
  view->page()->runJavaScript(script, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: window_bench FOLDER [RUNS]\n");
    return 2;
  }
  int runs = argc == 3 ? std::atoi(argv[2]) : 3;
  QTemporaryDir temp;
  qputenv("XDG_CONFIG_HOME", (temp.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (temp.path() + "/data").toUtf8());
  qputenv("XDG_CACHE_HOME", (temp.path() + "/cache").toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  qputenv("QT_LOGGING_RULES", "qt.webenginecontext.info=false");
  PrepareWebEngine();
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  SetUpJapanese(app);

  IniSettingsStore store((temp.path() + "/Velmora.ini").toStdString());
  store.Write({{{"Path", "File"}, argv[1]}});
  bench::QuietWindow quiet;
  NoSheetsCommands sheets;
  TabForm window(quiet.Services(store, sheets, temp.path().toStdString()));
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  window.ShowTabFrame(2);  // the page in front, so that it is laid out and drawn
  QWebEngineView* view = window.page_viewer()->WebBrowser1;
  // The engine started, on an empty page, before the clock runs.
  QSignalSpy loads(view, &QWebEngineView::loadFinished);
  view->setHtml(QStringLiteral("<html><body></body></html>"));
  if (!loads.wait(30000)) return 1;

  for (int run = 1; run <= runs; ++run) {
    loads.clear();
    QElapsedTimer clock;
    clock.start();
    window.toolbar()->zToolButton[2]->click();
    double clicked = clock.nsecsElapsed() / 1e9;
    while (loads.isEmpty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    double loaded = clock.nsecsElapsed() / 1e9;
    int links = RunScript(view, QStringLiteral("document.body.getBoundingClientRect().height, "
                                               "document.links.length"))
                    .toInt();
    double laid_out = clock.nsecsElapsed() / 1e9;
    QTest::qWait(200);  // a frame drawn
    auto [rss, peak] = Memory(view->page()->renderProcessPid());
    auto [own_rss, own_peak] = Memory(QCoreApplication::applicationPid());
    std::printf(
        "run %d  walk+write %.2f s  loaded %.2f s  laid out %.2f s  renderer RSS %.0f MiB (peak "
        "%.0f MiB)  window RSS %.0f MiB (peak %.0f MiB)  links %d  page %.1f MB\n",
        run, clicked, loaded, laid_out, rss, peak, own_rss, own_peak, links,
        QFile(temp.path() + "/tempHTML.html").size() / 1e6);
    std::fflush(stdout);
  }
  return 0;
}
