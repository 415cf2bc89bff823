#include "core/paths.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace velmora {

std::string CleanPath(std::string_view path) {
  std::string out;
  if (CleanPath(path, out)) return "";
  return out;
}

SysError CleanPath(std::string_view path, std::string& out) {
  out.clear();
  std::string full;
  if (path.empty() || path.front() != '/') {
    // Only a buffer too small is worth a larger one; a removed working
    // folder (ENOENT) or one that cannot be searched fails at any size.
    std::string cwd(4096, '\0');
    while (getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE || cwd.size() >= (1u << 20)) return SysError::Of(errno, ".");
      cwd.resize(cwd.size() * 2);
    }
    full = cwd.c_str();
    // Older C libraries give "(unreachable)/..." for a folder outside the
    // process's root instead of failing.
    if (full.empty() || full.front() != '/') return SysError::Of(ENOENT, ".");
    full += '/';
  }
  full.append(path);
  std::vector<std::string_view> parts;
  std::string_view rest(full);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  for (std::string_view part : parts) {
    out += '/';
    out.append(part);
  }
  if (out.empty()) out = "/";
  return SysError::Ok();
}

}  // namespace velmora
