#pragma once
// The help button Command2: the help file VELMORA.html, looked for in the
// help folders in turn, shown by the help viewer.
#include <string>
#include <vector>

#include "ui/commands/window_context.h"

namespace velmora {

inline constexpr const char* kHelpFileName = "VELMORA.html";
inline constexpr const char* kHelpMissingMessage = "ヘルプファイルが見つかりません。";

// The first folder's VELMORA.html that is a readable file, or "".
std::string FindHelpFile(FileSystem& fs, const std::vector<std::string>& folders);

// Shows the help file, or a message naming where it was looked for.
void Command2Click(WindowContext& context);

}  // namespace velmora
