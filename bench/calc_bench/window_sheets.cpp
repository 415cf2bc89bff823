// The window's sheet walk into a running office: a click on the toolbar's
// row 0 (zToolButton(0), the sheets of the current folder and every folder
// below it), timed from the click until the walk has ended and the layer
// has given back what it holds (its locks and prepared sheet). The window
// is the real one (offscreen); the office is the one VELMORA_PIPE names.
// Prints to standard error, as velmora-cli does with VELMORA_ROUND_TRIPS,
//   round trips: R sheets: N
// and the time from the click: "click seconds: S".
//
//   window_sheets FOLDER
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "bench/offscreen_app.h"
#include "bench/quiet_window.h"
#include "platform/settings_store.h"
#include "platform/spreadsheet/calc/calc_module.h"
#include "ui/widgets/app_setup.h"
#include "ui/widgets/calc_sheets_commands.h"
#include "ui/widgets/tab_form.h"
#include "ui/widgets/toolbar.h"

using namespace velmora;

namespace {

class NoQuestion : public QuestionBox {
 public:
  bool Ask(const std::string& question) override {
    std::fprintf(stderr, "question: %s\n", question.c_str());
    return false;
  }
};

// Folders of the tree that hold at least one file: one sheet each.
std::size_t FoldersWithFiles(const std::filesystem::path& top) {
  std::size_t count = 0;
  std::error_code error;
  auto has_file = [](const std::filesystem::path& folder) {
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator(folder, e)) {
      if (entry.is_regular_file(e)) return true;
    }
    return false;
  };
  if (has_file(top)) ++count;
  for (auto it = std::filesystem::recursive_directory_iterator(top, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error) && has_file(it->path())) ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_sheets FOLDER\n");
    return 2;
  }
  QTemporaryDir temp;
  // The driver's window is never shown, whatever the caller's platform.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  bench::UseOffscreenEnvironment(temp);
  PrepareWebEngine();
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  SetUpJapanese(app);

  std::string reason;
  CalcModule* module = LoadCalcModule(reason);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }
  IniSettingsStore store((temp.path() + "/Velmora.ini").toStdString());
  store.Write({{{"Path", "File"}, argv[1]}});
  bench::QuietWindow quiet;
  NoQuestion question;
  auto sheets =
      std::make_unique<CalcSheetsCommands>(quiet.messages, quiet.dialog, quiet.desktop, &question);
  TabForm window(quiet.Services(store, *sheets, temp.path().toStdString()));
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;

  const std::uint64_t trips_before = module->RoundTrips();
  QElapsedTimer clock;
  clock.start();
  window.toolbar()->zToolButton[0]->click();
  // The layer gives back what it holds once the window's sheet commands go.
  sheets.reset();
  const double seconds = clock.nsecsElapsed() / 1e9;
  std::fprintf(stderr, "round trips: %llu sheets: %zu\n",
               static_cast<unsigned long long>(module->RoundTrips() - trips_before),
               FoldersWithFiles(argv[1]));
  std::fprintf(stderr, "click seconds: %.2f\n", seconds);
  return 0;
}
