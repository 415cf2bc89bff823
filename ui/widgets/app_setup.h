#pragma once
// What the program sets up around its window: the web engine's needs, the
// Japanese texts and font, and the window's outside services, made here in
// one place so that TabForm receives them complete.
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "ui/widgets/tab_form.h"

namespace velmora {

class CalcSheetsCommands;
class IniSettingsStore;
class QtCommonDialog;
class QtDesktopOpener;
class QtFolderPicker;
class QtHelpViewer;
class QtMessageBox;
class QtSignInDialog;
class ShareOrLocalFileSystem;

// Before the QApplication exists: the web engine's needs. Its sandbox
// cannot run for root, so it is turned off then, and only then.
void PrepareWebEngine();

// Japanese for Qt's own texts (dialogs, buttons, the calendar) from Qt's
// translations, the Japanese locale for dates, and a Japanese font. Returns
// false when Qt's Japanese translations are not installed.
bool SetUpJapanese(QApplication& app);

// Where the help file is looked for: beside the program (the build tree),
// then the data folder of the prefix the program was installed into, then
// the one it was built for.
std::vector<std::string> DefaultHelpFolders();

// The real services of the window: the settings file in the user's config
// folder, Qt's message box, save box and folder picker, the help window, the
// user's LibreOffice Calc, the POSIX file system (and shares, signed into
// through the sign-in dialog) and copier, the desktop's
// opener, the page file, the local clock. The dialogs are modal to the
// window once SetOwner has named it.
class AppServices {
 public:
  AppServices();
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  // Every service, complete; start_folder stays empty.
  TabFormServices Services() const;
  void SetOwner(QWidget* window);

 private:
  std::unique_ptr<IniSettingsStore> store_;
  std::unique_ptr<QtMessageBox> messages_;
  std::unique_ptr<QtCommonDialog> dialog_;
  std::unique_ptr<QtFolderPicker> picker_;
  std::unique_ptr<QtHelpViewer> help_;
  std::unique_ptr<QtDesktopOpener> desktop_;
  std::unique_ptr<QtSignInDialog> sign_in_;
  std::unique_ptr<ShareOrLocalFileSystem> fs_;
  std::unique_ptr<CalcSheetsCommands> sheets_;
};

}  // namespace velmora
