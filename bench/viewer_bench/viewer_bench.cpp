// The page viewer on big pages, as a person uses it: the real viewer (the
// engine, the find bar, back and forward) in a window of its own.
//
//   viewer_bench find PAGE WORD [RUNS]
//     Shows the page file PAGE, then types WORD into the find bar at 50 ms a
//     key, once with the page wholly loaded and once right after the load
//     began; prints the time from the last key to the count of WORD (the
//     count the engine gives for WORD alone, found first).
//   viewer_bench history PAGE...
//     Shows the pages one after the other and prints the renderer's memory
//     after each, then goes back through all of them and forward again.
//   viewer_bench load PAGE [RUNS]
//   viewer_bench load-other PAGE [RUNS]
//     The time from asking for PAGE to the engine's loadFinished, in the
//     viewer and in a bare engine (its own profile, default settings) shown
//     the page at its file: address, the two interleaved, each run from an
//     empty page; prints each run and the medians. With load, PAGE is the
//     viewer's own page, as the window's page file is; with load-other, it
//     is any other page (served through the viewer's scheme).
//
// QT_QPA_PLATFORM=offscreen by default. Fails (status 1) when a figure
// cannot be measured: a page that does not load, a word that is not there,
// a count that never comes.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "bench/offscreen_app.h"
#include "bench/process_memory.h"
#include "ui/widgets/app_setup.h"
#include "ui/widgets/page_viewer.h"
#include "ui/widgets/web_browser.h"

using namespace velmora;

namespace {

constexpr int kKeyMs = 50;
constexpr double kGiveUpS = 120;

using bench::Memory;

void Spin(int ms) { QTest::qWait(ms); }

// Waits for a load to finish; false after the give-up time.
bool WaitForLoad(QSignalSpy& loads) {
  QElapsedTimer clock;
  clock.start();
  while (loads.isEmpty()) {
    if (clock.elapsed() > kGiveUpS * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return loads.takeFirst().value(0).toBool();
}

// The engine's own count of word on the shown page, by one search.
int EngineCount(QWebEngineView* view, const QString& word) {
  int matches = -1;
  view->page()->findText(word, {}, [&](const QWebEngineFindTextResult& result) {
    matches = result.numberOfMatches();
  });
  QElapsedTimer clock;
  clock.start();
  while (matches < 0 && clock.elapsed() < kGiveUpS * 1000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  view->page()->findText(QString());
  return matches;
}

// Types word into the bar at kKeyMs a key; returns the seconds from the last
// key until the bar shows a count of want matches ("k/want 件"), or a negative number when it never
// does (shown is then what the bar showed last).
double TypeAndWait(FindBar* bar, const QString& word, int want, QString& shown) {
  // want < 0: only the typing.
  const QRegularExpression count(QStringLiteral("^[0-9]+/%1 件$").arg(want));
  bar->Open();
  bar->Text->clear();
  for (int i = 0; i < word.size(); ++i) {
    if (i > 0) Spin(kKeyMs);
    QTest::sendKeyEvent(QTest::Click, bar->Text, Qt::Key_unknown, word.mid(i, 1), {});
  }
  if (want < 0) return 0;
  QElapsedTimer clock;
  clock.start();
  while (!count.match(bar->Count->text()).hasMatch()) {
    if (clock.elapsed() > kGiveUpS * 1000) {
      shown = bar->Count->text();
      return -1;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return clock.nsecsElapsed() / 1e9;
}

std::string Seconds(double s, const QString& shown) {
  if (s < 0)
    return "never (gave up after " + std::to_string(int(kGiveUpS)) + " s, the bar showing \"" +
           shown.toStdString() + "\")";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

int Find(PageViewer& viewer, WebBrowser& browser, const std::string& page, const QString& word,
         int runs) {
  QWebEngineView* view = viewer.WebBrowser1;
  QSignalSpy loads(view, &QWebEngineView::loadFinished);
  QElapsedTimer clock;
  clock.start();
  browser.Navigate2(page);
  if (!WaitForLoad(loads)) return std::fprintf(stderr, "the page did not load\n"), 1;
  double load = clock.nsecsElapsed() / 1e9;
  int matches = EngineCount(view, word);
  if (matches <= 0) return std::fprintf(stderr, "no match of the word on the page\n"), 1;
  std::printf("page %s  %.1f MB  loaded in %.2f s  %d matches of \"%s\"\n", page.c_str(),
              QFileInfo(QString::fromStdString(page)).size() / 1e6, load, matches,
              word.toUtf8().constData());
  std::fflush(stdout);
  int failed = 0;
  for (int run = 1; run <= runs; ++run) {
    viewer.Find->Close();
    Spin(300);
    QString shown_loaded;
    double loaded = TypeAndWait(viewer.Find, word, matches, shown_loaded);
    viewer.Find->Close();
    // The same with the page loading: the first key as the load begins.
    // Timed: the last key to the first count (of the part loaded so far),
    // and the end of the load to the count of the whole page.
    loads.clear();
    QSignalSpy started(view, &QWebEngineView::loadStarted);
    browser.Navigate2(page);
    while (started.isEmpty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QString last_key_shown;
    TypeAndWait(viewer.Find, word, -1, last_key_shown);
    QElapsedTimer since_key, since_load;
    since_key.start();
    const QRegularExpression any_count(QStringLiteral("^[0-9]+/[0-9]+ 件"));
    const QRegularExpression whole(QStringLiteral("^[0-9]+/%1 件$").arg(matches));
    double first = -1, after_load = -1;
    while (after_load < 0 && since_key.elapsed() < kGiveUpS * 4000) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
      const QString shown = viewer.Find->Count->text();
      if (first < 0 && any_count.match(shown).hasMatch()) first = since_key.nsecsElapsed() / 1e9;
      if (!since_load.isValid() && !loads.isEmpty()) since_load.start();
      if (since_load.isValid() && whole.match(shown).hasMatch())
        after_load = since_load.nsecsElapsed() / 1e9;
    }
    std::printf(
        "run %d  loaded page: last key to count %s  loading page: last key to first count %s, "
        "end of load to the whole page's count %s (the load took %.2f s after the last key)\n",
        run, Seconds(loaded, shown_loaded).c_str(), Seconds(first, QString()).c_str(),
        Seconds(after_load, viewer.Find->Count->text()).c_str(),
        since_load.isValid() ? (since_key.nsecsElapsed() - since_load.nsecsElapsed()) / 1e9 : -1.0);
    std::fflush(stdout);
    failed += loaded < 0 || first < 0 || after_load < 0;
  }
  return failed ? 1 : 0;
}

int History(PageViewer& viewer, WebBrowser& browser, const std::vector<std::string>& pages) {
  QWebEngineView* view = viewer.WebBrowser1;
  QSignalSpy loads(view, &QWebEngineView::loadFinished);
  auto report = [&](const char* what, const std::string& page) {
    Spin(500);
    auto [rss, peak] = Memory(view->page()->renderProcessPid());
    std::printf("%-8s %-40s renderer RSS %5.0f MiB (peak %5.0f MiB)  history %d\n", what,
                page.c_str(), rss, peak, view->history()->count());
    std::fflush(stdout);
  };
  for (const std::string& page : pages) {
    loads.clear();
    browser.Navigate2(page);
    if (!WaitForLoad(loads)) return std::fprintf(stderr, "%s did not load\n", page.c_str()), 1;
    report("shown", page);
  }
  int steps = 0;
  while (view->history()->canGoBack()) {
    loads.clear();
    browser.GoBack();
    if (!WaitForLoad(loads)) return std::fprintf(stderr, "back did not load\n"), 1;
    report("back", view->url().path().toStdString());
    ++steps;
  }
  while (view->history()->canGoForward()) {
    loads.clear();
    browser.GoForward();
    if (!WaitForLoad(loads)) return std::fprintf(stderr, "forward did not load\n"), 1;
    report("forward", view->url().path().toStdString());
  }
  std::printf("back steps %d of %zu pages\n", steps, pages.size());
  return 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds from go() to view's next loadFinished; negative when it never
// comes or the load failed.
double TimeLoad(QWebEngineView* view, const std::function<void()>& go) {
  QSignalSpy loads(view, &QWebEngineView::loadFinished);
  QElapsedTimer clock;
  clock.start();
  go();
  if (!WaitForLoad(loads)) return -1;
  return clock.nsecsElapsed() / 1e9;
}

int Load(PageViewer& viewer, WebBrowser& browser, const std::string& page, int runs, bool own) {
  QWebEngineView* shown = viewer.WebBrowser1;
  QWebEngineProfile bare_profile;  // off the record: nothing of the viewer's
  QWidget bare_window;
  auto* bare = new QWebEngineView(&bare_profile, &bare_window);
  bare_window.resize(shown->size());
  bare->resize(shown->size());
  bare_window.show();
  if (!QTest::qWaitForWindowExposed(&bare_window)) return 1;
  const QUrl blank(QStringLiteral("about:blank"));
  const QUrl file = QUrl::fromLocalFile(QString::fromStdString(page));
  if (own) browser.SetOwnPage(page);
  std::vector<double> in_viewer, in_bare;
  std::printf("page %s  %.1f MB\n", page.c_str(),
              QFileInfo(QString::fromStdString(page)).size() / 1e6);
  for (int run = 1; run <= runs; ++run) {
    // Alternating which goes first, each from an empty page in both.
    for (int k = 0; k < 2; ++k) {
      bool viewer_turn = (run + k) % 2 == 0;
      TimeLoad(bare, [&] { bare->load(blank); });
      TimeLoad(shown, [&] { shown->setHtml(QString()); });
      Spin(300);
      double s = viewer_turn ? TimeLoad(shown, [&] { browser.Navigate2(page); })
                             : TimeLoad(bare, [&] { bare->load(file); });
      if (s < 0) return std::fprintf(stderr, "the page did not load\n"), 1;
      (viewer_turn ? in_viewer : in_bare).push_back(s);
      std::printf("run %d  %-6s %.2f s\n", run, viewer_turn ? "viewer" : "bare", s);
      std::fflush(stdout);
    }
  }
  double v = Median(in_viewer), b = Median(in_bare);
  std::printf("median  viewer %.2f s (%.2f-%.2f)  bare %.2f s (%.2f-%.2f)  viewer/bare %.2f\n", v,
              *std::min_element(in_viewer.begin(), in_viewer.end()),
              *std::max_element(in_viewer.begin(), in_viewer.end()), b,
              *std::min_element(in_bare.begin(), in_bare.end()),
              *std::max_element(in_bare.begin(), in_bare.end()), v / b);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "find" && (argc == 4 || argc == 5)) || (mode == "history" && argc >= 3) ||
        ((mode == "load" || mode == "load-other") && (argc == 3 || argc == 4)))) {
    std::fprintf(stderr,
                 "usage: viewer_bench find PAGE WORD [RUNS]\n"
                 "       viewer_bench history PAGE...\n"
                 "       viewer_bench load|load-other PAGE [RUNS]\n");
    return 2;
  }
  QTemporaryDir temp;
  bench::UseOffscreenEnvironment(temp);
  PrepareWebEngine();
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  SetUpJapanese(app);

  QWidget window;
  auto* viewer = new PageViewer(&window);
  window.resize(viewer->geometry().size() + QSize(viewer->x() * 2, viewer->y() * 2));
  WebBrowser browser(viewer->WebBrowser1, [](const std::string&) {});
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;

  if (mode == "find")
    return Find(*viewer, browser, QFileInfo(argv[2]).absoluteFilePath().toStdString(),
                QString::fromLocal8Bit(argv[3]), argc == 5 ? std::atoi(argv[4]) : 3);
  if (mode == "load" || mode == "load-other")
    return Load(*viewer, browser, QFileInfo(argv[2]).absoluteFilePath().toStdString(),
                argc == 4 ? std::atoi(argv[3]) : 3, mode == "load");
  std::vector<std::string> pages;
  for (int i = 2; i < argc; ++i)
    pages.push_back(QFileInfo(argv[i]).absoluteFilePath().toStdString());
  return History(*viewer, browser, pages);
}
