#pragma once
// The outside services a window works with, as its program hands them over
// once: the window keeps them, and its commands reach them through the
// window's context (window_context.h), by reference, never copied.
#include <functional>
#include <string>
#include <vector>

#include "core/local_time.h"
#include "platform/common_dialog.h"
#include "platform/desktop_opener.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/folder_picker.h"
#include "platform/help_viewer.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"
#include "platform/smb/smb_file_system.h"
#include "ui/commands/sheets_commands.h"

namespace velmora {

struct WindowServices {
  SettingsStore* store = nullptr;         // the INI file in the user's config folder
  MessageBox* messages = nullptr;         // QMessageBox
  CommonDialog* dialog = nullptr;         // QFileDialog (CommonDialog1)
  FolderPicker* picker = nullptr;         // QFileDialog, folders
  HelpViewer* help = nullptr;             // a WebEngine window
  SheetsCommands* sheets = nullptr;       // the user's LibreOffice Calc
  FileSystem* fs = nullptr;               // RealFileSystem
  FileCopier* copier = nullptr;           // RealFileCopier
  DesktopOpener* desktop = nullptr;       // the desktop's browser and file manager
  std::string page_path;                  // myTempPage: the page file
  std::vector<std::string> help_folders;  // where VELMORA.html is looked for
  std::function<FactTime()> now;          // LocalNow
  TodayFn today;                          // SystemToday
  // The shares' file system (the one fs sends share addresses to), made on
  // first need; unset, a copy from or to a share is refused.
  std::function<SmbFileSystem&()> share;

  bool Complete() const {
    return store && messages && dialog && picker && help && sheets && fs && copier && desktop &&
           !page_path.empty() && !help_folders.empty() && now && today;
  }
};

}  // namespace velmora
