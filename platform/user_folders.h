#pragma once
// Per-user folders of the program.
#include <string>

namespace velmora {

std::string HomeFolder();
// $XDG_DATA_HOME/Velmora (by default ~/.local/share/Velmora); not created.
std::string DataFolder();
// Makes a folder and its missing parents; returns 0 or an errno value.
int MakeFolders(const std::string& path);

}  // namespace velmora
