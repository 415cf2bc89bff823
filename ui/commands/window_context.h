#pragma once
// What the window's commands work on: the listing state, the all-files list
// and the outside services, as the main window holds them. The commands
// themselves are free functions over this context (toolbar_dispatch.h,
// html_commands.h, list_commands.h, folder_commands.h, help_command.h,
// desktop_commands.h), so they hold no widget and no Qt type: they make the
// library velmora_ui_commands, tested with stand-ins and no window.
#include <functional>
#include <string>
#include <vector>

#include "core/session.h"
#include "output/all_file_list.h"
#include "platform/browser.h"
#include "platform/common_dialog.h"
#include "platform/desktop_opener.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/folder_picker.h"
#include "platform/help_viewer.h"
#include "platform/message_box.h"
#include "ui/commands/sheets_commands.h"
#include "ui/commands/window_services.h"

namespace velmora {

struct WindowContext {
  Session& session;
  AllFileList& all_files;  // AllFileList
  const WindowServices& services;
  Browser& browser;                         // WebBrowser1
  std::function<void(int)> show_tab_frame;  // ShowTabFrame
  std::function<void()> show_about;         // frmAbout, modal
  // A command sent a new list page to the viewer (the window marks the
  // viewer's tab while its page is not shown); may be empty.
  std::function<void()> page_sent = nullptr;

  // True from the start of a toolbar command to its end; clicks that would
  // start another command meanwhile are ignored.
  bool command_running = false;

  MessageBox& messages() const { return *services.messages; }
  CommonDialog& dialog() const { return *services.dialog; }  // CommonDialog1
  FolderPicker& picker() const { return *services.picker; }
  HelpViewer& help() const { return *services.help; }
  SheetsCommands& sheets() const { return *services.sheets; }
  FileSystem& fs() const { return *services.fs; }
  FileCopier& copier() const { return *services.copier; }
  DesktopOpener& desktop() const { return *services.desktop; }          // browser, file manager
  const std::string& myTempPage() const { return services.page_path; }  // the page file
  const std::vector<std::string>& help_folders() const { return services.help_folders; }
};

// Marks a command as running for its lifetime.
class RunningCommand {
 public:
  explicit RunningCommand(WindowContext& context) : context_(context) {
    context_.command_running = true;
  }
  ~RunningCommand() { context_.command_running = false; }
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;

 private:
  WindowContext& context_;
};

// The batch program's read-ahead for one walk of the list or the tree page:
// with the window's small one the walk waited for its readers most of the
// time. A Cancel stops the readers first and drops what they read ahead, so
// a deep read-ahead costs a cancelled walk nothing the user waits for. The
// sheet walks keep the small one, the office setting their pace.
class WideReadAhead {
 public:
  explicit WideReadAhead(Session& session) : walk_(session.walk), kept_(session.walk) {
    walk_.ahead_folders = kBatchAheadFolders;
    walk_.ahead_bytes = kBatchAheadBytes;
  }
  ~WideReadAhead() { walk_ = kept_; }
  WideReadAhead(const WideReadAhead&) = delete;
  WideReadAhead& operator=(const WideReadAhead&) = delete;

 private:
  WalkSettings& walk_;
  WalkSettings kept_;
};

}  // namespace velmora
