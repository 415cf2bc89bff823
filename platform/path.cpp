/*
 * Splits and joins paths purely as text, without asking the file system about any name.
 */
#include "platform/path.h"

namespace velmora {

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  // An empty folder is treated like the root: "" and "a" give "/a".
  if (out.empty() || out.back() != '/') out += '/';
  out.append(name);
  return out;
}

std::string FolderOfPath(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  // Only the last slash is cut, so "a//b" gives "a/".
  return std::string(path.substr(0, slash));
}

std::vector<std::string> PathNames(std::string_view path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t slash = path.find('/', start);
    // Left at npos, slash + 1 would wrap to 0 and the loop would start over forever.
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) names.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return names;
}

}  // namespace velmora
