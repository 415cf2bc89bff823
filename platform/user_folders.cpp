#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velmora {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') return home;
  if (passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

std::string XdgProgramFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  std::string base =
      (value != nullptr && *value == '/') ? std::string(value) : HomeFolder() + "/" + fallback;
  return base + "/Velmora";
}

std::string DataFolder() { return XdgProgramFolder("XDG_DATA_HOME", ".local/share"); }

std::string ConfigFolder() { return XdgProgramFolder("XDG_CONFIG_HOME", ".config"); }

int MakeFolders(const std::string& path) {
  if (path.empty()) return ENOENT;
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string FolderOfPath(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace velmora
