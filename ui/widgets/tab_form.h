#pragma once
// TabForm, the program's one window: the tab strip with its three pages
// (folder and filter settings, the all-files list, the page viewer) and the
// toolbar along the bottom. It shows the listing state of its Session and
// forwards input to the commands; the rules live in the core.
//
// The window keeps its widgets a step behind the folder view: every change
// of the view marks what changed, and the widgets catch up once a handler
// ends, at a walk's yield (at most every kRefreshIntervalMs while a walk
// runs, so a walk through thousands of folders does not spend its time
// drawing) and when a command ends.
#include <QElapsedTimer>
#include <QMimeData>
#include <QShortcut>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/session.h"
#include "output/all_file_list.h"
#include "platform/settings_store.h"
#include "settings/settings.h"
#include "ui/commands/progress_text.h"
#include "ui/commands/window_context.h"
#include "ui/commands/window_services.h"

namespace velmora {

class AllFileListModel;
class Dir1Model;
class File1Model;
class FolderPage;
class ListPage;
class PageViewer;
class TabStrip;
class Toolbar;
class WebBrowser;

// The outside services, every one given: the program makes the real ones in
// one place (AppServices, app_setup.h), the tests their stand-ins.
// The window's services (window_services.h) and how it starts.
struct TabFormServices : WindowServices {
  // The folder named on the command line: shown instead of the stored one.
  std::string start_folder;
  // How often at most the walk's count is drawn.
  int progress_interval_ms = 100;
};

class TabForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRefreshIntervalMs = 40;

  // Builds the window and runs its start-up (the settings are loaded).
  // Throws std::invalid_argument when a service is missing.
  explicit TabForm(TabFormServices services, QWidget* parent = nullptr);
  ~TabForm() override;

  // Shows page index (0 to 2) and parks the other two below the window,
  // without moving the tab strip's mark.
  void ShowTabFrame(int index);

  // The value of Check1: 0 clear, 1 ticked, 2 grayed.
  int Check1Value() const;

  // Brings the widgets up to the folder view and the all-files list.
  void RefreshView();

  Session& session() { return session_; }
  AllFileList& all_files() { return all_files_; }
  WindowContext& context() { return *context_; }
  FolderPage* folder_page() const { return folder_page_; }
  ListPage* list_page() const { return list_page_; }
  PageViewer* page_viewer() const { return page_viewer_; }
  TabStrip* tab_strip() const { return tab_strip_; }
  Toolbar* toolbar() const { return toolbar_; }
  HelpViewer& help_viewer() { return context_->help(); }
  QWidget* page(int index) const { return pages_[index]; }

 signals:
  // The settings were saved and the window is closing.
  void Unloaded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A folder, or a file for its folder, dropped from a file manager.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildWidgets();
  // The tab strip, the pages and the toolbar for the window's size.
  void PlaceContents();
  void Connect();
  void StartUp();
  void ApplyCommand3();
  void OnViewChanged(FolderView::Change change);
  void OnYield();
  void OnCancelClicked();
  // Draws the walk's count beside the Cancel button: at once, or when
  // progress_interval_ms have passed since it was last drawn. It repaints
  // the count alone and handles no input.
  void ShowProgress(bool at_once);
  // The local path a drag carries, when the window takes it there.
  std::string DroppedPath(const QMimeData* mime, const QPoint& at) const;
  // Runs a handler that may start a command, then catches the widgets up and
  // finishes a close that was asked for meanwhile.
  void RunHandler(const std::function<void()>& handler);

  TabFormServices services_;

  Session session_;
  AllFileList all_files_;
  std::unique_ptr<WebBrowser> browser_;
  std::unique_ptr<WindowContext> context_;

  TabStrip* tab_strip_ = nullptr;
  FolderPage* folder_page_ = nullptr;
  ListPage* list_page_ = nullptr;
  PageViewer* page_viewer_ = nullptr;
  QWidget* pages_[3] = {};
  Toolbar* toolbar_ = nullptr;
  QShortcut* escape_ = nullptr;
  QShortcut* help_key_ = nullptr;
  Dir1Model* dir1_model_ = nullptr;
  File1Model* file1_model_ = nullptr;
  AllFileListModel* list_model_ = nullptr;

  bool file1_dirty_ = true;
  bool text1_dirty_ = true;
  bool str_filter_dirty_ = true;
  bool list_dirty_ = true;
  bool refresh_posted_ = false;
  bool applying_ = false;  // the window itself sets a widget: no rule runs
  bool close_pending_ = false;
  QElapsedTimer since_refresh_;
  QElapsedTimer since_progress_;
  ProgressCounting counting_ = ProgressCounting::kFiles;
};

}  // namespace velmora
