#pragma once
// Folders: the program's per-user folders, making a folder, and the folder
// that holds a path.
#include <string>
#include <string_view>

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
// The folder that holds path: everything before its last "/", "/" for a
// name in the root, "." for a bare name.
std::string FolderOfPath(std::string_view path);

}  // namespace velmora
