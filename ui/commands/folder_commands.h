#pragma once
// Moving the folder view from the window: the browse button Command1 and
// opening a folder of the folder list Dir1.
#include "ui/commands/window_context.h"

namespace velmora {

// Command1(index): asks for a folder (the picker opens on the current one)
// and moves File1 and then Dir1 to it.
// A cancel changes nothing; a folder that cannot be read ends the click
// quietly, leaving what was set before.
void Command1Click(WindowContext& context, int index);

// Moves Dir1 to path; a folder that cannot be read is reported and the view
// stays where it was.
void OpenDir1Folder(WindowContext& context, const std::string& path);

inline constexpr const char* kOpenFolderFailMessage = "フォルダを開けません。";

}  // namespace velmora
