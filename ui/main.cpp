// velmora: the desktop window. `velmora [FOLDER]` starts on FOLDER instead of
// the stored folder; --help and --version print on standard output; any
// other argument is a usage error (exit 2). Qt's own options are not read.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/commands/window_arguments.h"
#include "ui/widgets/app_setup.h"
#include "ui/widgets/tab_form.h"

int main(int argc, char* argv[]) {
  std::vector<std::string> args(argv + 1, argv + argc);
  velmora::WindowArguments parsed = velmora::ParseWindowArguments(args);
  switch (parsed.action) {
    case velmora::WindowArguments::Action::kHelp:
      std::fputs(velmora::WindowHelpText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case velmora::WindowArguments::Action::kVersion:
      std::fputs(velmora::WindowVersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case velmora::WindowArguments::Action::kError:
      std::fputs(velmora::WindowUsageErrorText(parsed.error).c_str(), stderr);
      return velmora::kWindowExitUsage;
    case velmora::WindowArguments::Action::kRun:
      break;
  }

  std::string folder;
  if (!parsed.folder.empty()) {
    std::string error;
    folder = velmora::AbsoluteFolder(parsed.folder, error);
    if (folder.empty()) {
      std::fputs(("velmora: " + error + "\n").c_str(), stderr);
      return 1;
    }
  }

  // Without a display Qt would abort with a message about reinstalling.
  std::string no_display = velmora::MissingDisplayText(
      std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"));
  if (!no_display.empty()) {
    std::fputs(no_display.c_str(), stderr);
    return 1;
  }

  velmora::PrepareWebEngine();
  // Only the program's name is passed on.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  velmora::SetUpJapanese(app);
  velmora::AppServices services;
  velmora::TabFormServices given = services.Services();
  given.start_folder = folder;
  velmora::TabForm window(std::move(given));
  services.SetOwner(&window);
  QObject::connect(&window, &velmora::TabForm::Unloaded, &app, &QApplication::quit,
                   Qt::QueuedConnection);
  window.show();
  return app.exec();
}
