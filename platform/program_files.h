#pragma once
// Files that come with the program (the live-Calc module, the share
// reader): a program of the build tree uses the one built beside it, an
// installed one the installed file, found relative to the program's own
// folder (the packages' /usr/bin/../lib/velmora) unless the build was
// configured with an absolute folder for it.
#include <string>

namespace velmora {

// built: the file's path in the build tree whose root is build_root;
// installed: its installed path, absolute or relative to the program's
// folder.
std::string ProgramFile(const std::string& build_root, const std::string& built,
                        const std::string& installed);

}  // namespace velmora
