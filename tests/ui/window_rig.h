#pragma once
// A main window on real folders, a real settings file and the real browser,
// with stand-ins only for what a person answers (message boxes, save boxes,
// the folder picker, the help viewer), for the desktop's programs and for
// the spreadsheet. Today is
// fixed at 2025-06-15 12:00 so that ages and pickers are the same every run.
#include <QPushButton>
#include <memory>
#include <string>

#include "fakes.h"
#include "platform/settings_store.h"
#include "support/temp_tree.h"
#include "ui/widgets/folder_page.h"
#include "ui/widgets/list_page.h"
#include "ui/widgets/page_viewer.h"
#include "ui/widgets/tab_form.h"
#include "ui/widgets/tab_strip.h"
#include "ui/widgets/toolbar.h"

namespace velmora::testing {

inline const FactTime kNow{{2025, 6, 15}, 12, 0, 0};

class WindowRig {
 public:
  WindowRig();
  ~WindowRig();

  // Writes the settings file before Start: INI text.
  void WriteSettings(const std::string& ini);
  // Builds and shows the window (its start-up runs).
  void Start();

  // A file under the tree modified `days` days before kNow.
  std::string File(const std::string& relative, int days = 0, const std::string& bytes = "x");

  TabForm& form() { return *form_; }
  FolderPage& folder() { return *form_->folder_page(); }
  Toolbar& toolbar() { return *form_->toolbar(); }
  bool Command3Shown() const;
  std::string SettingsPath() const { return tree.Path("config/Velmora.ini"); }
  std::string PageFile() const { return tree.Path("pages/tempHTML.html"); }
  // The text of each row of a list view.
  static QStringList Rows(const QAbstractItemView* view);

  TempTree tree;
  FakeMessageBox messages;
  FakeCommonDialog dialog;
  FakeFolderPicker picker;
  FakeHelpViewer help;
  FakeDesktopOpener desktop;
  RecordingSheets sheets;
  // Set before Start: the folder given on the command line, and how often
  // at most the walk's count is drawn.
  std::string start_folder;
  int progress_interval_ms = 100;
  // When set before Start, the window's file system instead of the real one.
  FileSystem* fs = nullptr;
  // When set before Start, the file system of the shares fs reaches.
  std::function<SmbFileSystem&()> share;
  // When set before Start, the window's sheet commands instead of sheets.
  SheetsCommands* real_sheets = nullptr;

 private:
  std::unique_ptr<IniSettingsStore> store_;
  std::unique_ptr<TabForm> form_;
};

}  // namespace velmora::testing
