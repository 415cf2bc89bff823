#pragma once
// Folders: the program's per-user folders, making a folder, and the folder
// that holds a path.
#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace velmora {

std::string HomeFolder();
// The XDG base folder named by variable (XDG_DATA_HOME, XDG_CONFIG_HOME)
// when it holds an absolute path, else HomeFolder() + "/" + fallback
// (".local/share", ".config"), with "/Velmora" after it; not created.
std::string XdgProgramFolder(const char* variable, const char* fallback);
// $XDG_DATA_HOME/Velmora (by default ~/.local/share/Velmora); not created.
std::string DataFolder();
// $XDG_CONFIG_HOME/Velmora (by default ~/.config/Velmora); not created.
std::string ConfigFolder();
// Makes a folder and its missing parents; returns 0 or an errno value.
int MakeFolders(const std::string& path);
// Makes the program's own folder (the data or the config folder) and its
// missing parents, and makes sure that nobody but the user (and root) can
// change what lies in it: the folder, every folder above it and every link
// on the way belong to the user or to root, the folder is writable by no one
// else, and a folder above it is writable by others only when it is sticky
// (as /tmp). Otherwise, as when HOME or XDG_DATA_HOME leads into another
// user's folder, the refusal kForeignFolder names the folder, and nothing is
// written where that user could plant a link. A relative path is only made.
SysError MakeOwnFolder(const std::string& path);
// The same check on a folder that is not made: a missing one is ENOENT.
SysError CheckOwnFolder(const std::string& path);

}  // namespace velmora
