/*
 * Prepares the process for its window and owns the services the window works with.
 * PrepareWebEngine runs before the QApplication is made and SetUpJapanese after it. AppServices
 * then builds the services, and Services lends them out as plain pointers, so the AppServices
 * object must outlive whatever uses them.
 */
#include "ui/widgets/app_setup.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>
#include <cstdlib>

#include "output/html_page.h"
#include "platform/settings_store.h"
#include "platform/smb/share_or_local_file_system.h"
#include "ui/version.h"
#include "ui/widgets/calc_sheets_commands.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/qt_common_dialog.h"
#include "ui/widgets/qt_desktop_opener.h"
#include "ui/widgets/qt_folder_picker.h"
#include "ui/widgets/qt_help_viewer.h"
#include "ui/widgets/qt_message_box.h"
#include "ui/widgets/qt_sign_in_dialog.h"
#include "ui/widgets/web_browser.h"

namespace velmora {

void PrepareWebEngine() {
  // The last argument replaces a value already in the environment; for other users the variable is
  // left as it was.
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  // The browser engine describes its set-up at every start; that is only
  // shown when asked for (QT_LOGGING_RULES="qt.webenginecontext.info=true").
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  RegisterViewerScheme();
  // Qt WebEngine needs shared OpenGL contexts, and Qt reads this attribute while the application
  // object is constructed.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool SetUpJapanese(QApplication& app) {
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  // installTranslator does not take ownership, so the application is made the parent and keeps the
  // translator alive. If the load fails, the font and icon are still set.
  auto* translator = new QTranslator(&app);
  bool loaded =
      translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (loaded) app.installTranslator(translator);

  QFont font = app.font();
  font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                    QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic"),
                    font.family()});
  font.setPixelSize(12);
  app.setFont(font);
  app.setWindowIcon(LoadIcon("velmora"));
  return loaded;
}

std::vector<std::string> DefaultHelpFolders() {
  QString beside = QCoreApplication::applicationDirPath();
  // A program in /opt/x/bin gives /opt/x/share/velmora; cleanPath resolves the dots in the text
  // alone.
  QString relocated = QDir::cleanPath(beside + QStringLiteral("/../share/velmora"));
  std::vector<std::string> folders = {QFile::encodeName(beside).toStdString(),
                                      QFile::encodeName(relocated).toStdString()};
  // Skipped when the program sits in the prefix it was built for, so that folder is not listed
  // twice.
  if (folders.back() != kInstalledHelpFolder) folders.push_back(kInstalledHelpFolder);
  return folders;
}

// fs_ and sheets_ are made in the body because they borrow services made above. They are also
// declared last in the class and so destroyed first, before the objects they refer to.
AppServices::AppServices()
    : store_(std::make_unique<IniSettingsStore>(IniSettingsStore::DefaultPath())),
      messages_(std::make_unique<QtMessageBox>()),
      dialog_(std::make_unique<QtCommonDialog>()),
      picker_(std::make_unique<QtFolderPicker>()),
      help_(std::make_unique<QtHelpViewer>()),
      desktop_(std::make_unique<QtDesktopOpener>()),
      sign_in_(std::make_unique<QtSignInDialog>()) {
  SmbOptions share;
  share.prompt = [dialog = sign_in_.get()](const std::string& name, const std::string& user) {
    return dialog->AskPassword(name, user);
  };
  fs_ = std::make_unique<ShareOrLocalFileSystem>(RealFileSystem(), std::move(share));
  sheets_ = std::make_unique<CalcSheetsCommands>(*messages_, *dialog_, *desktop_);
}

AppServices::~AppServices() = default;

TabFormServices AppServices::Services() const {
  TabFormServices services;
  services.store = store_.get();
  services.messages = messages_.get();
  services.dialog = dialog_.get();
  services.picker = picker_.get();
  services.help = help_.get();
  services.sheets = sheets_.get();
  services.fs = fs_.get();
  // Captures the file system object and not this, and calls Share only when the function is used.
  services.share = [fs = fs_.get()]() -> SmbFileSystem& { return fs->Share(); };
  services.copier = &RealFileCopier();
  services.desktop = desktop_.get();
  services.page_path = PagePath();
  services.help_folders = DefaultHelpFolders();
  services.now = LocalNow;
  services.today = SystemToday;
  return services;
}

// The sign-in dialog is not among the Services, but fs_ opens it through its prompt, so it needs
// the window too.
void AppServices::SetOwner(QWidget* window) {
  messages_->SetOwner(window);
  dialog_->SetOwner(window);
  picker_->SetOwner(window);
  help_->SetOwner(window);
  sheets_->SetOwner(window);
  sign_in_->SetOwner(window);
}

}  // namespace velmora
