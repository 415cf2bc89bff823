/*
 * Both entry points do nothing while a command runs; otherwise they move the session's view.
 */
#include "ui/commands/folder_commands.h"

#include "core/error_message.h"
#include "platform/sys_error.h"

namespace velmora {

void Command1Click(WindowContext& context, int index) {
  if (context.command_running) return;
  std::string path = context.picker().BrowseFolder(context.session.view.Dir1Path());
  // The picker appears for every index, but only index 0 acts on the answer.
  if (path.empty() || index != 0) return;
  FolderView& view = context.session.view;
  // File1 goes first, so an unreadable folder leaves Dir1 untouched.
  if (view.SetFile1Folder(path) != 0) return;
  view.SetDir1Folder(path);
}

void OpenDir1Folder(WindowContext& context, const std::string& path) {
  if (context.command_running) return;
  if (int error = context.session.view.SetDir1Folder(path); error != 0)
    context.messages().Show(std::string(kOpenFolderFailMessage) + "\n" +
                            SysErrorText(SysError::Of(error, path)));
}

}  // namespace velmora
