/*
 * Finds the program's per-user folders from the environment and creates or checks folders one path
 * component at a time. MakeOwnFolder and CheckOwnFolder share OwnFolder, which goes from the top
 * down and stops at the first component that fails, naming it in the error.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velmora {

// HOME counts only when absolute; otherwise the user database decides, and "/" is the last resort.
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
  // Starting at 1 skips the leading slash: "/a/b" makes "/a", then "/a/b". EEXIST is passed over
  // because parents usually exist.
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
  }
  // EEXIST also comes from a plain file of that name, so the result is checked; stat follows
  // links, so a link to a folder will do.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

namespace {

// Whether a folder's owner and write bits let only the user (and root)
// change its entries; a sticky folder (as /tmp) is allowed above the last.
bool OnlyUserChanges(const struct stat& st, bool last) {
  if (st.st_uid != 0 && st.st_uid != geteuid()) return false;
  // In a sticky folder others can add entries but not rename or remove the user's. The last folder
  // gets no such exception, as even added entries matter there.
  bool sticky = !last && (st.st_mode & S_ISVTX);
  if ((st.st_mode & S_IWOTH) && !sticky) return false;
  // Group write is accepted when the group is the process's own effective group.
  if ((st.st_mode & S_IWGRP) && st.st_gid != getegid() && !sticky) return false;
  return true;
}

}  // namespace

namespace {

SysError OwnFolder(const std::string& path, bool make) {
  if (path.empty() || path[0] != '/') {
    int error = make ? MakeFolders(path) : 0;
    return error ? SysError::Of(error, path) : SysError::Ok();
  }
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  for (std::size_t i = 1; i <= end; ++i) {
    if (i != end && path[i] != '/') continue;
    if (i != end && path[i - 1] == '/') continue;  // "//"
    std::string part = path.substr(0, i);
    bool last = i == end;
    struct stat st;
    // lstat looks at a link itself, so its owner can be checked before it is followed.
    if (lstat(part.c_str(), &st) != 0) {
      if (errno != ENOENT || !make) return SysError::Of(errno, part);
      // EEXIST means that something appeared since the lstat; the second lstat puts it through the
      // same checks.
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return SysError::Of(errno, part);
      if (lstat(part.c_str(), &st) != 0) return SysError::Of(errno, part);
    }
    if (S_ISLNK(st.st_mode)) {
      // A link only of the user's or root's, to a folder checked the same way.
      if (st.st_uid != 0 && st.st_uid != geteuid())
        return SysError::Refused(Refusal::kForeignFolder, EACCES, part);
      // Replaces the link's data with its target's, so that the two tests below judge the folder.
      if (stat(part.c_str(), &st) != 0) return SysError::Of(errno, part);
    }
    if (!S_ISDIR(st.st_mode)) return SysError::Of(ENOTDIR, part);
    if (!OnlyUserChanges(st, last)) return SysError::Refused(Refusal::kForeignFolder, EACCES, part);
  }
  return SysError::Ok();
}

}  // namespace

SysError MakeOwnFolder(const std::string& path) { return OwnFolder(path, true); }

SysError CheckOwnFolder(const std::string& path) { return OwnFolder(path, false); }

}  // namespace velmora
