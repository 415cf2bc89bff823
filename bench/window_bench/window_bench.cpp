// The window on big trees, beside the batch program in the same run:
//
//   list   the list command (zToolButton(4), "テキスト出力（含むサブフォルダ）")
//          clicked in the window, against `velmora-cli list` of the same tree
//          and pattern, run as a program (its start included), alternating;
//   page   the tree page command (zToolButton(2)) with the page viewer in
//          front: the click itself (the walk and the page file), the first
//          links in the viewer's document, the engine's load finished, and
//          the links the document holds then, with the engine's memory.
//
// The viewer runs no page script, so the links are counted in the document
// as the engine serialises it (toHtml), not from a script. A run that lists
// nothing, a list that differs from the batch program's in its number of
// lines, or a page without links ends the bench with status 1: a figure of
// nothing is never printed as a measurement.
//
//   window_bench [--runs N] [--only list|page] [--cli PATH] FOLDER...
//
// QT_QPA_PLATFORM=offscreen unless set. PATH defaults to the velmora-cli
// built beside the bench.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/offscreen_app.h"
#include "bench/process_memory.h"
#include "bench/quiet_window.h"
#include "platform/settings_store.h"
#include "ui/widgets/app_setup.h"
#include "ui/widgets/page_viewer.h"
#include "ui/widgets/tab_form.h"
#include "ui/widgets/toolbar.h"

using namespace velmora;

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "window_bench: %s\n", why.c_str());
  std::exit(1);
}

using bench::Memory;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The document as the engine holds it now, serialised without a script.
QString DocumentText(QWebEngineView* view) {
  QString html;
  bool done = false;
  view->page()->toHtml([&](const QString& text) {
    html = text;
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return html;
}

long long LinksIn(const QString& html) {
  return html.count(QLatin1String("<a "), Qt::CaseInsensitive);
}

long long LinesIn(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  long long lines = 0;
  while (!file.atEnd()) {
    QByteArray block = file.read(1 << 20);
    lines += block.count('\n');
  }
  return lines;
}

struct Options {
  int runs = 3;
  bool list = true;
  bool page = true;
  QString cli;
  std::vector<QString> trees;
};

Options ParseArguments(int argc, char** argv) {
  Options options;
#ifdef VELMORA_CLI_PATH
  options.cli = QStringLiteral(VELMORA_CLI_PATH);
#endif
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--only" && i + 1 < argc) {
      std::string only = argv[++i];
      options.list = only == "list";
      options.page = only == "page";
      if (!options.list && !options.page) Fail("--only takes list or page");
    } else if (arg == "--cli" && i + 1 < argc) {
      options.cli = QString::fromLocal8Bit(argv[++i]);
    } else if (!arg.empty() && arg[0] == '-') {
      Fail("usage: window_bench [--runs N] [--only list|page] [--cli PATH] FOLDER...");
    } else {
      options.trees.push_back(QString::fromLocal8Bit(argv[i]));
    }
  }
  if (options.trees.empty())
    Fail("usage: window_bench [--runs N] [--only list|page] [--cli PATH] FOLDER...");
  if (options.list && options.cli.isEmpty()) Fail("no velmora-cli: give --cli PATH");
  return options;
}

// The batch program's list of tree into out: wall seconds of the process.
double RunCliList(const QString& cli, const QString& tree, const QString& out) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer clock;
  clock.start();
  process.start(cli, {QStringLiteral("list"), tree, QStringLiteral("--pattern"),
                      QStringLiteral("*.*"), QStringLiteral("--out"), out});
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    Fail("velmora-cli list " + tree.toStdString() + " failed");
  return clock.nsecsElapsed() / 1e9;
}

void BenchList(TabForm& window, const Options& options, const QString& tree, const QString& temp) {
  QString out = temp + "/cli-list.txt";
  std::vector<double> in_window, batch, ratios;
  for (int run = 0; run <= options.runs; ++run) {
    // Run 0 is untimed: it warms the caches for both. The order alternates.
    double window_s = 0, cli_s = 0;
    for (int turn = 0; turn < 2; ++turn) {
      bool window_first = run % 2 == 0;
      if ((turn == 0) == window_first) {
        QElapsedTimer clock;
        clock.start();
        window.toolbar()->zToolButton[4]->click();
        window_s = clock.nsecsElapsed() / 1e9;
      } else {
        cli_s = RunCliList(options.cli, tree, out);
      }
    }
    long long entries = static_cast<long long>(window.all_files().Count());
    long long lines = LinesIn(out);
    if (entries == 0) Fail("the window listed nothing in " + tree.toStdString());
    if (entries != lines)
      Fail("the window listed " + std::to_string(entries) + " files, velmora-cli " +
           std::to_string(lines));
    if (run == 0) continue;
    in_window.push_back(window_s);
    batch.push_back(cli_s);
    ratios.push_back(window_s / cli_s);
    std::printf("list  %s  run %d  window %.3f s  velmora-cli %.3f s  ratio %.2f  entries %lld\n",
                qPrintable(tree), run, window_s, cli_s, window_s / cli_s, entries);
    std::fflush(stdout);
  }
  std::printf("list  %s  median  window %.3f s  velmora-cli %.3f s  ratio %.2f\n", qPrintable(tree),
              Median(in_window), Median(batch), Median(ratios));
  std::fflush(stdout);
}

// Whether the view has drawn anything but its background: some dark ink.
bool ShowsInk(QWebEngineView* view) {
  QImage image = view->grab().toImage();
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) return true;
  return false;
}

void ShowEmptyPage(QWebEngineView* view) {
  QSignalSpy loads(view, &QWebEngineView::loadFinished);
  view->setHtml(QStringLiteral("<html><body></body></html>"));
  if (!loads.wait(30000)) Fail("the engine never loaded an empty page");
  QTest::qWait(100);
  if (ShowsInk(view)) Fail("the empty page shows ink");
}

void BenchPage(TabForm& window, const Options& options, const QString& tree, const QString& temp) {
  window.ShowTabFrame(2);  // the page in front, so that it is laid out and drawn
  QWebEngineView* view = window.page_viewer()->WebBrowser1;
  QSignalSpy loads(view, &QWebEngineView::loadFinished);
  for (int run = 1; run <= options.runs; ++run) {
    // Each run starts from an empty page, so that the first links drawn
    // are the new page's.
    ShowEmptyPage(view);
    loads.clear();
    QElapsedTimer clock;
    clock.start();
    window.toolbar()->zToolButton[2]->click();
    double clicked = clock.nsecsElapsed() / 1e9;
    // The first links: the view's picture looked at until it holds ink,
    // which may come after the load has finished.
    double first = -1, loaded = -1;
    while (loaded < 0 || first < 0) {
      if (loaded < 0 && !loads.isEmpty()) loaded = clock.nsecsElapsed() / 1e9;
      if (first < 0 && ShowsInk(view)) first = clock.nsecsElapsed() / 1e9;
      if (loaded >= 0 && clock.nsecsElapsed() / 1e9 > loaded + 30)
        Fail("the viewer never drew the page of " + tree.toStdString());
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    long long links = LinksIn(DocumentText(view));
    if (links == 0) Fail("the viewer's page of " + tree.toStdString() + " holds no link");
    QTest::qWait(200);  // a frame drawn
    auto [rss, peak] = Memory(view->page()->renderProcessPid());
    auto [own_rss, own_peak] = Memory(QCoreApplication::applicationPid());
    std::printf(
        "page  %s  run %d  walk+write %.2f s  first links %.2f s  loaded %.2f s  links %lld  "
        "page %.1f MB  renderer RSS %.0f MiB (peak %.0f)  window RSS %.0f MiB (peak %.0f)\n",
        qPrintable(tree), run, clicked, first, loaded, links,
        QFile(temp + "/tempHTML.html").size() / 1e6, rss, peak, own_rss, own_peak);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseArguments(argc, argv);
  QTemporaryDir temp;
  bench::UseOffscreenEnvironment(temp);
  PrepareWebEngine();
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  SetUpJapanese(app);

  for (const QString& tree : options.trees) {
    // A window of its own for each tree, so that one tree's pages do not
    // weigh on the next one's figures.
    IniSettingsStore store((temp.path() + "/Velmora.ini").toStdString());
    store.Write({{{"Path", "File"}, tree.toStdString()}});
    bench::QuietWindow quiet;
    NoSheetsCommands sheets;
    TabForm window(quiet.Services(store, sheets, temp.path().toStdString()));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) Fail("the window was never shown");
    if (window.session().view.Dir1Path() != tree.toStdString())
      Fail("the window does not show " + tree.toStdString());
    if (options.list) BenchList(window, options, tree, temp.path());
    if (options.page) BenchPage(window, options, tree, temp.path());
    window.close();
  }
  return 0;
}
