#pragma once
// Folder paths: "/" separates, no trailing "/" except the root "/".
#include <string>
#include <string_view>

namespace velmora {

// folder + "/" + name, or "/" + name when the folder is the root.
std::string JoinPath(std::string_view folder, std::string_view name);

// Makes a path absolute (against the working folder) and cleans it
// lexically: no ".", no "..", no doubled or trailing "/". Links are not
// resolved.
std::string CleanPath(std::string_view path);

}  // namespace velmora
