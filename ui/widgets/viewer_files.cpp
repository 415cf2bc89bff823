/*
 * Opens files for viewing by descriptor and judges who may read or change them. Folders are walked
 * one step at a time with openat and no link followed, so a link put in after a path was resolved
 * makes the open fail. OpenShownFile resolves a whole path first; OpenPageResource admits only
 * files below the page's folder that the page's owner may read. OthersCanChange judges an opened
 * file by its stat and path, and PrivateCopy duplicates it through its descriptor. A failure
 * leaves an errno value in error and no open descriptor.
 */
#include "ui/widgets/viewer_files.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/fd_io.h"

namespace velmora {
namespace {

// O_PATH is enough for fstat and as the base of openat, and needs no read permission on the folder
// itself.
constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Empty steps are dropped, so "/a//b/" gives a and b, and "/" gives nothing; "." and ".." are kept
// for the caller to judge.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// The path must exist, since realpath looks at every step; an empty result means failure, with the
// reason in error.
std::string Resolved(const std::string& path, int& error) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) {
    error = errno;
    return "";
  }
  return buffer;
}

// The folder at folder (absolute, without symbolic links), every step
// opened relative and without following a link; each step's stat is added
// to chain when one is given.
UniqueFd OpenFolder(const std::string& folder, int& error,
                    std::vector<struct stat>* chain = nullptr) {
  UniqueFd at(open("/", kDirFlags));
  struct stat st;
  if (!at || fstat(at.Get(), &st) != 0) {
    error = errno;
    return {};
  }
  // The chain starts at the root: for /x/y it holds the stats of /, /x and /x/y, in that order.
  if (chain) chain->push_back(st);
  for (const std::string& part : Components(folder)) {
    UniqueFd next(openat(at.Get(), part.c_str(), kDirFlags));
    if (!next || fstat(next.Get(), &st) != 0) {
      error = errno;
      return {};
    }
    if (chain) chain->push_back(st);
    at = std::move(next);
  }
  return at;
}

// name in folder: only a regular file is opened, and its type is known
// first; a file swapped in between is told by its identity.
ViewerFile OpenRegular(int folder, const std::string& name) {
  ViewerFile file;
  struct stat before;
  if (fstatat(folder, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
    file.error = errno;
    return file;
  }
  // Checked before opening, because merely opening a device or a pipe can have effects. A link
  // reports ELOOP, as O_NOFOLLOW would.
  if (!S_ISREG(before.st_mode)) {
    file.error = S_ISLNK(before.st_mode) ? ELOOP : EACCES;
    return file;
  }
  // O_NONBLOCK keeps the open from hanging if a pipe was swapped in after the check, and O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  file.fd.Reset(
      openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.fd || fstat(file.fd.Get(), &file.st) != 0) {
    file.error = errno;
    file.fd.Reset();
    return file;
  }
  if (!S_ISREG(file.st.st_mode) || file.st.st_ino != before.st_ino ||
      file.st.st_dev != before.st_dev) {
    file.error = EACCES;
    file.fd.Reset();
  }
  return file;
}

// Without a slash, npos + 1 wraps to 0 and the whole string is the name.
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A folder's entries can be renamed or replaced by others when it is
// theirs, or writable by others without the sticky bit; with it, only by
// the owner of the entry (owner is the next step's).
bool FolderOpenToOthers(const struct stat& folder, uid_t next_owner) {
  uid_t me = geteuid();
  if (folder.st_uid != me && folder.st_uid != 0) return true;
  if (!(folder.st_mode & (S_IWGRP | S_IWOTH))) return false;
  if (!(folder.st_mode & S_ISVTX)) return true;
  // For a root-owned folder of mode 1777, an entry owned by this user or root gives false, and an
  // entry of another user gives true.
  return next_owner != me && next_owner != 0;
}

}  // namespace

// want holds the bits of one permission digit: 4 read, 2 write, 1 execute or search. As in the
// kernel, the first matching class decides alone: with mode 0604 a member of the file's group may
// not read, though others may. Only the mode bits are consulted.
bool UserMay(uid_t uid, const struct stat& st, int want) {
  if (uid == 0) return true;
  if (st.st_uid == uid) return (static_cast<int>(st.st_mode >> 6) & want) == want;
  // The user's groups, kept for the last user asked about (a page loads
  // many files of one owner).
  static uid_t cached_uid = static_cast<uid_t>(-1);
  static std::vector<gid_t> cached_groups;
  // The cache is static and unlocked, so calls must not overlap between threads. A change to the
  // user's groups goes unseen until another user has been asked about.
  if (cached_uid != uid) {
    cached_groups.clear();
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
      int count = 64;
      cached_groups.resize(count);
      // A negative result means the array was too small; count then holds the number needed for
      // the second call.
      if (getgrouplist(found->pw_name, found->pw_gid, cached_groups.data(), &count) < 0) {
        cached_groups.resize(count);
        getgrouplist(found->pw_name, found->pw_gid, cached_groups.data(), &count);
      }
      // Cuts off the unused entries. They are zero and would otherwise count as membership of
      // group 0. A user without a passwd entry keeps an empty list and falls to the bits for
      // others.
      cached_groups.resize(count);
    }
    cached_uid = uid;
  }
  for (gid_t group : cached_groups)
    if (group == st.st_gid) return (static_cast<int>(st.st_mode >> 3) & want) == want;
  return (static_cast<int>(st.st_mode) & want) == want;
}

ViewerFile OpenShownFile(const std::string& path) {
  ViewerFile file;
  std::string resolved = Resolved(path, file.error);
  if (resolved.empty()) return file;
  UniqueFd folder = OpenFolder(FolderOf(resolved), file.error);
  if (!folder) return file;
  file = OpenRegular(folder.Get(), NameOf(resolved));
  file.path = resolved;
  return file;
}

ViewerFile OpenPageResource(const std::string& page, const std::string& resource) {
  ViewerFile file;
  std::string folder = FolderOf(page);
  std::string prefix = folder == "/" ? "/" : folder + "/";
  if (resource.size() <= prefix.size() || resource.compare(0, prefix.size(), prefix) != 0) {
    file.error = EACCES;
    return file;
  }
  std::vector<std::string> steps = Components(resource.substr(prefix.size()));
  // Such a step passes the prefix test and could still climb out, as in /a/b/../c.
  for (const std::string& step : steps)
    if (step == "." || step == "..") {
      file.error = EACCES;
      return file;
    }
  // Reached when only slashes follow the prefix, as in /a/b//.
  if (steps.empty()) {
    file.error = EACCES;
    return file;
  }
  struct stat page_stat;
  if (stat(page.c_str(), &page_stat) != 0) {
    file.error = errno;
    return file;
  }
  // The owner's rights decide from here on, not those of the running user, so a page shows only
  // what its owner could read. The check starts at the page's folder; the folders above it are not
  // tested.
  uid_t owner = page_stat.st_uid;
  std::string resolved = Resolved(folder, file.error);
  if (resolved.empty()) return file;
  UniqueFd at = OpenFolder(resolved, file.error);
  struct stat st;
  if (!at || fstat(at.Get(), &st) != 0) {
    if (file.error == 0) file.error = errno;
    return file;
  }
  if (!UserMay(owner, st, 1)) {
    file.error = EACCES;
    return file;
  }
  // Stops before the last step, which is the file itself and goes through OpenRegular.
  for (std::size_t k = 0; k + 1 < steps.size(); ++k) {
    UniqueFd next(openat(at.Get(), steps[k].c_str(), kDirFlags));
    if (!next || fstat(next.Get(), &st) != 0) {
      file.error = errno;
      return file;
    }
    if (!UserMay(owner, st, 1)) {
      file.error = EACCES;
      return file;
    }
    at = std::move(next);
    resolved += "/" + steps[k];
  }
  file = OpenRegular(at.Get(), steps.back());
  file.path = resolved + "/" + steps.back();
  // Tests the stat taken from the open descriptor, so the file judged is the one that will be
  // read.
  if (file.fd && !UserMay(owner, file.st, 4)) {
    file.fd.Reset();
    file.error = EACCES;
  }
  return file;
}

bool OthersCanChange(const ViewerFile& file) {
  uid_t me = geteuid();
  if ((file.st.st_uid != me && file.st.st_uid != 0) || (file.st.st_mode & (S_IWGRP | S_IWOTH)))
    return true;
  std::vector<struct stat> chain;
  int error = 0;
  // A folder path that cannot be walked counts as changeable. file.path must be in resolved form,
  // since a link in it ends the walk.
  if (!OpenFolder(FolderOf(file.path), error, &chain)) return true;
  for (std::size_t k = 0; k < chain.size(); ++k) {
    // Each folder is paired with the owner of the entry below it: for /home/u/a.html, / with
    // /home, /home with /home/u, and /home/u with the file.
    uid_t next_owner = k + 1 < chain.size() ? chain[k + 1].st_uid : file.st.st_uid;
    if (FolderOpenToOthers(chain[k], next_owner)) return true;
  }
  return false;
}

ViewerFile PrivateCopy(const ViewerFile& file) {
  ViewerFile copy;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  std::string base;
  if (runtime && runtime[0] == '/') {
    base = runtime;
  } else if (const char* home = getenv("HOME"); home && home[0] == '/') {
    base = std::string(home) + "/.cache";
  } else {
    copy.error = ENOENT;
    return copy;
  }
  std::string place = base + "/velmora-opened";
  copy.path = place;
  int error = 0;
  // The base folder must already exist and have no symbolic link in its path; only the folder
  // below it is created here.
  UniqueFd parent = OpenFolder(base, error);
  if (!parent) {
    copy.error = error;
    return copy;
  }
  if (mkdirat(parent.Get(), "velmora-opened", 0700) != 0 && errno != EEXIST) {
    copy.error = errno;
    return copy;
  }
  UniqueFd own(
      openat(parent.Get(), "velmora-opened", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!own || fstat(own.Get(), &st) != 0) {
    copy.error = errno;
    return copy;
  }
  // An existing folder is accepted only if it belongs to this user and gives no bits to group or
  // others: 0700 passes, 0750 does not.
  if (st.st_uid != geteuid() || (st.st_mode & 077)) {
    copy.error = EACCES;
    return copy;
  }
  // A fresh folder for each copy, so that a name is never reused.
  std::string folder;
  // mkdirat decides whether a name is free, so a repeated random number only costs another
  // attempt; an error other than EEXIST ends the loop.
  for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
    std::string name = "copy-" + std::to_string(getpid()) + "-" + std::to_string(random());
    if (mkdirat(own.Get(), name.c_str(), 0700) == 0)
      folder = name;
    else if (errno != EEXIST)
      break;
  }
  if (folder.empty()) {
    copy.error = errno ? errno : EEXIST;
    return copy;
  }
  UniqueFd sub(openat(own.Get(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::string name = NameOf(file.path);
  copy.path = place + "/" + folder + "/" + name;
  UniqueFd out(sub ? openat(sub.Get(), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                   : -1);
  // A copy that was not made whole leaves nothing behind.
  struct Undo {
    // undo is declared after own and sub and so runs before they close. The file goes first,
    // because AT_REMOVEDIR removes only an empty folder. Each failing path stores its error in
    // copy before these calls can change errno.
    int own, sub;
    const std::string& folder;
    const std::string& name;
    bool keep = false;
    ~Undo() {
      if (keep) return;
      if (sub >= 0) unlinkat(sub, name.c_str(), 0);
      unlinkat(own, folder.c_str(), AT_REMOVEDIR);
    }
  } undo{own.Get(), sub.Get(), folder, name};
  if (!out) {
    copy.error = errno;
    return copy;
  }
  std::vector<char> buffer(1 << 16);
  // Reads to the end instead of trusting a size, and pread leaves the source descriptor's position
  // alone. With full reads, 100000 bytes arrive as 65536, then 34464, then 0.
  for (off_t offset = 0;;) {
    const ssize_t got = RetryInterrupted(
        [&] { return pread(file.fd.Get(), buffer.data(), buffer.size(), offset); });
    if (got < 0) {
      copy.error = errno;
      return copy;
    }
    if (got == 0) break;
    if (int error = WriteFully(out.Get(), std::string_view(buffer.data(), std::size_t(got)));
        error != 0) {
      copy.error = error;
      return copy;
    }
    offset += got;
  }
  // The mode drops to read-only once the writing is done. close is checked because a write error
  // may surface only there, and Release hands the descriptor over so it is not closed twice.
  if (fchmod(out.Get(), 0400) != 0 || close(out.Release()) != 0) {
    copy.error = errno;
    return copy;
  }
  ViewerFile opened = OpenRegular(sub.Get(), name);
  opened.path = copy.path;
  // If the reopening fails, keep stays false and the finished copy is removed as well.
  undo.keep = opened.fd.Valid();
  return opened;
}

}  // namespace velmora
