// The file system over POSIX calls. A folder is read with one open and a run
// of getdents (readdir); only entries whose type the folder does not tell
// (links, DT_UNKNOWN) cost a stat, so listing a folder costs no system call
// per regular file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

class PosixFileSystem : public FileSystem {
 public:
  int ReadFolder(const std::string& path,
                 std::vector<FolderEntry>& entries) override {
    entries.clear();
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      int error = errno;
      close(fd);
      return error;
    }
    for (;;) {
      errno = 0;
      dirent* entry = readdir(dir);
      if (entry == nullptr) {
        int error = errno;
        closedir(dir);
        if (error != 0) entries.clear();
        return error;
      }
      if (IsDotOrDotDot(entry->d_name)) continue;
      EntryKind kind;
      switch (entry->d_type) {
        case DT_REG:
          kind = EntryKind::kFile;
          break;
        case DT_DIR:
          kind = EntryKind::kFolder;
          break;
        case DT_LNK: {
          struct stat st;
          if (fstatat(fd, entry->d_name, &st, 0) != 0) {
            kind = EntryKind::kOther;  // dangling or unreadable link
          } else {
            kind = KindFromMode(st.st_mode);
            if (kind == EntryKind::kFolder) kind = EntryKind::kFolderLink;
          }
          break;
        }
        case DT_UNKNOWN: {
          struct stat st;
          if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            kind = EntryKind::kOther;
          } else if (S_ISLNK(st.st_mode)) {
            if (fstatat(fd, entry->d_name, &st, 0) != 0) {
              kind = EntryKind::kOther;
            } else {
              kind = KindFromMode(st.st_mode);
              if (kind == EntryKind::kFolder) kind = EntryKind::kFolderLink;
            }
          } else {
            kind = KindFromMode(st.st_mode);
          }
          break;
        }
        default:
          kind = EntryKind::kOther;
      }
      entries.push_back(FolderEntry{entry->d_name, kind});
    }
  }

  int StatFile(const std::string& path, FileStat& out) override {
    struct statx stx;
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT,
              STATX_TYPE | STATX_MODE | STATX_MTIME | STATX_SIZE | STATX_BTIME,
              &stx) != 0) {
      return errno;
    }
    if (!S_ISREG(stx.stx_mode)) return EINVAL;
    out.modified_sec = stx.stx_mtime.tv_sec;
    out.size = static_cast<std::int64_t>(stx.stx_size);
    out.has_birth = (stx.stx_mask & STATX_BTIME) != 0;
    out.birth_sec = out.has_birth ? stx.stx_btime.tv_sec : 0;
    return 0;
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
