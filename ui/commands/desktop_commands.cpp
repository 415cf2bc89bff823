/*
 * Passes paths to the desktop's opener and turns each refusal into a message with the path, while
 * a dropped path goes the other way, into the folder view.
 */
#include "ui/commands/desktop_commands.h"

#include "ui/commands/folder_commands.h"
#include "ui/commands/html_commands.h"

namespace velmora {

std::string HoldingFolder(const std::string& path) {
  // "/a/b/" is cut to "/a/b" and yields "/a"; "/a" yields "/". For an empty path end - 1 wraps
  // around, but the search in an empty string finds nothing and the path comes back unchanged.
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;  // "a/b/" holds b in a
  std::size_t slash = path.rfind('/', end - 1);
  if (end == 0 || slash == std::string::npos) return path;
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void OpenPageInDesktopBrowser(WindowContext& context) {
  const std::string& page = context.myTempPage();
  FileStat stat;
  if (context.fs().StatFile(page, stat) != 0) {
    context.messages().Show(std::string(kNoPageYetMessage) + "\n" + page);
    return;
  }
  if (!context.desktop().Open(page))
    context.messages().Show(std::string(kOpenPageFailMessage) + "\n" + page);
}

void OpenLinkFolder(WindowContext& context, const std::string& target) {
  std::string folder = HoldingFolder(target);
  if (!context.desktop().Open(folder))
    context.messages().Show(std::string(kOpenLinkFolderFailMessage) + "\n" + folder);
}

void OpenWithDesktop(WindowContext& context, const std::string& path) {
  if (!context.desktop().Open(path))
    context.messages().Show(std::string(kOpenFileFailMessage) + "\n" + path);
}

void ShowDroppedPath(WindowContext& context, const std::string& path) {
  if (context.command_running || path.empty()) return;
  FileStat stat;
  // Whatever does not stat as a file is tried as a folder, so a vanished path ends in
  // OpenDir1Folder's message.
  bool is_file = context.fs().StatFile(path, stat) == 0;
  OpenDir1Folder(context, is_file ? HoldingFolder(path) : path);
}

}  // namespace velmora
