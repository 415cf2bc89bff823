/*
 * Searches the help folders in order, where the first match wins, so earlier folders take
 * precedence. If none matches, the message lists every path tried, built with the same JoinPath
 * call as the search.
 */
#include "ui/commands/help_command.h"

#include "core/paths.h"

namespace velmora {

std::string FindHelpFile(FileSystem& fs, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::string path = JoinPath(folder, kHelpFileName);
    FileStat stat;
    if (fs.StatFile(path, stat) == 0) return path;
  }
  return "";
}

void Command2Click(WindowContext& context) {
  std::string file = FindHelpFile(context.fs(), context.help_folders());
  if (!file.empty()) {
    context.help().ShowHelp(file);
    return;
  }
  std::string text = kHelpMissingMessage;
  for (const std::string& folder : context.help_folders())
    text += "\n" + JoinPath(folder, kHelpFileName);
  context.messages().Show(text);
}

}  // namespace velmora
