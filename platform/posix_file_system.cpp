// The file system over POSIX calls. A folder is read with one open and a run
// of getdents64 into a large buffer (no DIR stream, whose set-up costs two
// more calls per folder); only entries whose type the folder does not tell
// (links, DT_UNKNOWN) cost a stat, so listing a folder costs no system call
// per regular file. A walk holds the folders on its way down open, opens
// each subfolder by its name from its parent and reads each file's facts
// from its folder, so the kernel looks up one name rather than every folder
// of the path again.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace velmora {
namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryKind KindFromMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

// The kind of a folder entry: from the type the folder tells, with a stat
// only for a link or an entry of unknown type.
EntryKind KindOf(int folder_fd, const char* name, unsigned char type) {
  struct stat st;
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
      break;
    case DT_UNKNOWN:
      if (fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kOther;
      if (!S_ISLNK(st.st_mode)) return KindFromMode(st.st_mode);
      break;
    default:
      return EntryKind::kOther;
  }
  // A link: what it leads to, if anything.
  if (fstatat(folder_fd, name, &st, 0) != 0) return EntryKind::kOther;
  EntryKind kind = KindFromMode(st.st_mode);
  return kind == EntryKind::kFolder ? EntryKind::kFolderLink : kind;
}

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Reads every entry of the folder name, looked up from at_fd (AT_FDCWD, or
// an open folder that holds name); path_size is the size of the folder's
// whole path. With keep_fd, the open folder is handed over there when the
// read succeeds instead of being closed.
int ReadEntries(int at_fd, const std::string& name, std::size_t path_size,
                std::vector<FolderEntry>& entries, int* keep_fd) {
  entries.clear();
  // Opening "folder/." needs the search right as well as the read right, so
  // a folder opened that way is known to be searchable without asking
  // again. Where it fails (no search right, or a path too long for the two
  // more bytes), the folder is opened as it is and asked below. An empty
  // name stays empty ("/." would be the root).
  int fd = -1;
  bool searchable = false;
  if (!name.empty() && path_size + 2 < PATH_MAX) {
    fd = openat(at_fd, (name + "/.").c_str(), kFolderOpenFlags);
    searchable = fd >= 0;
  }
  if (fd < 0) fd = openat(at_fd, name.c_str(), kFolderOpenFlags);
  if (fd < 0) return errno;
  // One buffer per thread, made on first use: large enough for a few
  // thousand entries per call.
  constexpr std::size_t kBufferSize = 256 * 1024;
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer = std::make_unique<char[]>(kBufferSize);
  for (;;) {
    ssize_t got = getdents64(fd, buffer.get(), kBufferSize);
    if (got <= 0) {
      int error = got < 0 ? errno : 0;
      if (error == 0 && keep_fd != nullptr) {
        *keep_fd = fd;
      } else {
        close(fd);
      }
      if (error != 0) entries.clear();
      return error;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
      at += entry->d_reclen;
      if (IsDotOrDotDot(entry->d_name)) continue;
      // A folder that can be read but not searched (mode 600) yields names
      // whose files cannot be looked up: it cannot be entered, and fails as a
      // whole rather than show files without facts and lose its links.
      // Looking up "." needs the search right; asked once, and only of a
      // folder that holds something.
      if (!searchable) {
        struct stat st;
        if (fstatat(fd, ".", &st, 0) != 0) {
          int error = errno;
          close(fd);
          entries.clear();
          return error;
        }
        searchable = true;
      }
      entries.push_back(FolderEntry{entry->d_name, KindOf(fd, entry->d_name, entry->d_type)});
    }
  }
}

// The facts of the regular file at path, looked up from folder_fd (or the
// working folder for AT_FDCWD).
int Facts(int folder_fd, const std::string& path, FileStat& out) {
  struct statx stx;
  if (statx(folder_fd, path.c_str(), AT_STATX_SYNC_AS_STAT,
            STATX_TYPE | STATX_MODE | STATX_MTIME | STATX_SIZE | STATX_BTIME | STATX_INO,
            &stx) != 0) {
    return errno;
  }
  if (!S_ISREG(stx.stx_mode)) return EINVAL;
  out.modified_sec = stx.stx_mtime.tv_sec;
  out.size = static_cast<std::int64_t>(stx.stx_size);
  out.has_birth = (stx.stx_mask & STATX_BTIME) != 0;
  out.birth_sec = out.has_birth ? stx.stx_btime.tv_sec : 0;
  out.dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  out.ino = stx.stx_ino;
  return 0;
}

// True when path lies inside folder (folder "/" more, or "/" more in the
// root).
bool IsInside(const std::string& path, const std::string& folder) {
  if (folder == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > folder.size() + 1 && path[folder.size()] == '/' &&
         path.compare(0, folder.size(), folder) == 0;
}

// The folders a walk holds open: the one it read last and, outermost first,
// those above it on the way down, so that a subfolder is opened by its name
// from its open parent and a file's facts by the file's name from its open
// folder. One set per thread, so that walks in two threads never use each
// other's; at most kMaxHeld folders deep.
struct HeldFolders {
  static constexpr std::size_t kMaxHeld = 32;
  struct Folder {
    std::string path;
    int fd;
  };
  std::vector<Folder> chain;

  ~HeldFolders() { Clear(); }
  void Clear() {
    for (const Folder& folder : chain) close(folder.fd);
    chain.clear();
  }
  // Closes the folders the walk has left on its way to path.
  void LeaveFor(const std::string& path) {
    while (!chain.empty() && !IsInside(path, chain.back().path)) {
      close(chain.back().fd);
      chain.pop_back();
    }
  }
};

HeldFolders& Held() {
  thread_local HeldFolders held;
  return held;
}

class PosixFileSystem : public FileSystem {
 public:
  int ReadFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    return ReadEntries(AT_FDCWD, path, path.size(), entries, nullptr);
  }

  int ReadAndHoldFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    HeldFolders& held = Held();
    held.LeaveFor(path);
    int error;
    int fd = -1;
    // A subfolder of the folder held last is opened by its name from there.
    // A path too long for the kernel is opened whole, so that it fails as it
    // always did.
    std::size_t slash = path.rfind('/');
    if (!held.chain.empty() && path.size() < PATH_MAX && slash != std::string::npos &&
        slash == (held.chain.back().path == "/" ? 0 : held.chain.back().path.size())) {
      error = ReadEntries(held.chain.back().fd, path.substr(slash + 1), path.size(), entries, &fd);
    } else {
      error = ReadEntries(AT_FDCWD, path, path.size(), entries, &fd);
    }
    if (error != 0) return error;
    if (held.chain.size() < HeldFolders::kMaxHeld) {
      held.chain.push_back({path, fd});
    } else {
      close(fd);
    }
    return 0;
  }

  void ReleaseFolders() override { Held().Clear(); }

  int StatFileIn(const std::string& folder, const std::string& name, FileStat& out) override {
    const HeldFolders& held = Held();
    std::size_t joined = folder.size() + (folder.ends_with('/') ? 0 : 1) + name.size();
    // The looked-up name is the same file as the joined path. A joined path
    // too long for the kernel still fails as it always did, and odd names go
    // the long way so that every answer stays what StatFile gives.
    if (!held.chain.empty() && folder == held.chain.back().path && joined < PATH_MAX &&
        !name.empty() && name.find('/') == std::string::npos) {
      return Facts(held.chain.back().fd, name, out);
    }
    return FileSystem::StatFileIn(folder, name, out);
  }

  int StatFile(const std::string& path, FileStat& out) override {
    return Facts(AT_FDCWD, path, out);
  }

  bool IsRealFolder(const std::string& path) override {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  int MakeFolder(const std::string& path) override {
    return mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
  }

  bool FolderHoldsData(const std::string& path) override {
    // An explicit stack of open folders' paths keeps deep trees off the
    // call stack.
    std::vector<std::string> pending{path};
    std::vector<FolderEntry> entries;
    while (!pending.empty()) {
      std::string folder = std::move(pending.back());
      pending.pop_back();
      int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC |
                                        O_NOFOLLOW);
      if (fd < 0) continue;
      DIR* dir = fdopendir(fd);
      if (dir == nullptr) {
        close(fd);
        continue;
      }
      while (dirent* entry = readdir(dir)) {
        if (IsDotOrDotDot(entry->d_name)) continue;
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_size > 0) {
          closedir(dir);
          return true;
        }
        if (S_ISDIR(st.st_mode)) pending.push_back(folder + "/" + entry->d_name);
      }
      closedir(dir);
    }
    return false;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

}  // namespace velmora
