#pragma once
// Folder paths: "/" separates, no trailing "/" except the root "/".
#include <string>
#include <string_view>

#include "platform/path.h"
#include "platform/sys_error.h"

namespace velmora {

// Makes a path absolute (against the working folder) and cleans it
// lexically: no ".", no "..", no doubled or trailing "/". Links are not
// resolved. A relative path whose working folder cannot be read (removed,
// not searchable) fails with the errno and the path ".".
SysError CleanPath(std::string_view path, std::string& out);
// The same; "" when the working folder cannot be read.
std::string CleanPath(std::string_view path);

}  // namespace velmora
