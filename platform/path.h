#pragma once
// Joining and splitting folder paths: "/" separates, no trailing "/" except
// the root "/".
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// folder + "/" + name, or "/" + name when the folder is the root.
std::string JoinPath(std::string_view folder, std::string_view name);

// The folder that holds path: everything before its last "/", "/" for a
// name in the root, "." for a bare name.
std::string FolderOfPath(std::string_view path);

// The names of a path in order, empty ones (a leading, doubled or trailing
// "/") left out; "." and ".." are kept for the caller to judge.
std::vector<std::string> PathNames(std::string_view path);

}  // namespace velmora
