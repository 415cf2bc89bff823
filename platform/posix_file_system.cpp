// The file system over POSIX calls. A folder is read with one open and a run
// of getdents64 into a large buffer (no DIR stream, whose set-up costs two
// more calls per folder); only entries whose type the folder does not tell
// (links, DT_UNKNOWN) and subfolders cost a stat, so listing a folder costs
// no system call per regular file.
//
// A walk's folders are held open: each subfolder is opened by its name from
// its open parent with O_NOFOLLOW, and checked with fstat to be the folder
// that the parent's read found (as fts does), and each file's facts are read
// by the file's name from its open folder. No path is resolved again, so a
// folder swapped for a link during the walk is never entered. Paths still
// obey the kernel's limit: a folder or file whose whole path is PATH_MAX
// bytes or more fails with ENAMETOOLONG as the path itself would, so every
// path a listing shows can be used.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/path.h"

namespace velmora {
namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryKind KindFromMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

FolderId IdOf(const struct statx& stx) {
  return {makedev(stx.stx_dev_major, stx.stx_dev_minor), stx.stx_ino};
}

FolderId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// What a link leads to, if anything.
EntryKind LinkKind(int folder_fd, const char* name) {
  struct stat st;
  if (fstatat(folder_fd, name, &st, 0) != 0) return EntryKind::kOther;
  EntryKind kind = KindFromMode(st.st_mode);
  return kind == EntryKind::kFolder ? EntryKind::kFolderLink : kind;
}

// The kind of a folder entry: from the type the folder tells, with a stat
// for a link, an entry of unknown type and a folder, whose device and inode
// (not following a link, not triggering an automount) are what entering it
// is checked against. A folder that cannot be asked keeps its kind and an
// unknown id; entering it then meets whatever made the stat fail.
void ClassifyEntry(int folder_fd, const char* name, unsigned char type, FolderEntry& out) {
  out.id = FolderId{};
  if (type == DT_REG) {
    out.kind = EntryKind::kFile;
    return;
  }
  if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) {
    out.kind = EntryKind::kOther;
    return;
  }
  struct statx stx;
  if (statx(folder_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &stx) !=
      0) {
    out.kind = type == DT_DIR ? EntryKind::kFolder : EntryKind::kOther;
    return;
  }
  if (S_ISLNK(stx.stx_mode)) {
    out.kind = LinkKind(folder_fd, name);
    return;
  }
  out.kind = KindFromMode(stx.stx_mode);
  if (out.kind == EntryKind::kFolder) out.id = IdOf(stx);
}

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Reads every entry of the open folder fd from its start: rewound first
// unless it is there already; searchable when that is known already.
int ReadEntriesOf(int fd, std::vector<FolderEntry>& entries, bool rewind = true,
                  bool searchable = false) {
  entries.clear();
  if (rewind && lseek(fd, 0, SEEK_SET) < 0) return errno;
  // One buffer per thread, made on first use: large enough for a few
  // thousand entries per call.
  constexpr std::size_t kBufferSize = 256 * 1024;
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer = std::make_unique<char[]>(kBufferSize);
  for (;;) {
    ssize_t got = getdents64(fd, buffer.get(), kBufferSize);
    if (got <= 0) {
      int error = got < 0 ? errno : 0;
      if (error != 0) entries.clear();
      return error;
    }
    // Room for the whole batch at once (most folders are one batch, which
    // then takes one allocation), growing as the vector itself would.
    std::size_t batch = 0;
    for (ssize_t at = 0; at < got; ++batch)
      at += reinterpret_cast<const dirent64*>(buffer.get() + at)->d_reclen;
    if (entries.capacity() < entries.size() + batch)
      entries.reserve(std::max(entries.size() + batch, 2 * entries.capacity()));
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
          entries.clear();
          return error;
        }
        searchable = true;
      }
      FolderEntry& out = entries.emplace_back();
      out.name = entry->d_name;
      ClassifyEntry(fd, entry->d_name, entry->d_type, out);
    }
  }
}

// The facts of the regular file at path, looked up from folder_fd (or the
// working folder for AT_FDCWD). A birth time of 0 is no birth time: file
// systems that keep none report it so.
int Facts(int folder_fd, const char* path, FileStat& out) {
  struct statx stx;
  if (statx(folder_fd, path, AT_STATX_SYNC_AS_STAT,
            STATX_TYPE | STATX_MODE | STATX_INO | STATX_MTIME | STATX_SIZE | STATX_BTIME,
            &stx) != 0) {
    return errno;
  }
  if (!S_ISREG(stx.stx_mode)) return EINVAL;
  out.modified_sec = stx.stx_mtime.tv_sec;
  out.size = static_cast<std::int64_t>(stx.stx_size);
  out.has_birth = (stx.stx_mask & STATX_BTIME) != 0 &&
                  (stx.stx_btime.tv_sec != 0 || stx.stx_btime.tv_nsec != 0);
  out.birth_sec = out.has_birth ? stx.stx_btime.tv_sec : 0;
  out.dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  out.ino = stx.stx_ino;
  return 0;
}

// The identity of a folder just opened, and whether it can be searched: one
// lookup of "." tells both; where it is refused, fstat tells the identity.
int CheckOpened(HeldFolder& out, struct stat& st) {
  if (fstatat(out.fd.Get(), ".", &st, 0) == 0) {
    out.searchable = true;
  } else if (errno != EACCES || fstat(out.fd.Get(), &st) != 0) {
    return errno;
  }
  out.unread = true;
  return 0;
}

class PosixFileSystem : public FileSystem {
 public:
  int ReadFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    entries.clear();
    UniqueFd fd(open(path.c_str(), kFolderOpenFlags));
    if (!fd) return errno;
    return ReadEntriesOf(fd.Get(), entries);
  }

  SysError OpenHeld(const std::string& path, HeldFolder& out) override {
    out = HeldFolder{};
    out.path = path;
    out.fd.Reset(open(path.c_str(), kFolderOpenFlags));
    if (!out.fd) return SysError::Of(errno, path);
    struct stat st;
    if (CheckOpened(out, st) != 0) return Failed(out);
    out.id = IdOf(st);
    out.open = true;
    return SysError::Ok();
  }

  SysError OpenHeldSubfolder(const HeldFolder& parent, const std::string& name, const FolderId& id,
                             HeldFolder& out) override {
    out = HeldFolder{};
    out.path = JoinPath(parent.path, name);
    if (!parent.open) return SysError::Of(EBADF, parent.path);
    if (out.path.size() >= PATH_MAX) return SysError::Of(ENAMETOOLONG, out.path);
    out.fd.Reset(openat(parent.fd.Get(), name.c_str(), kFolderOpenFlags | O_NOFOLLOW));
    if (!out.fd) return SysError::Of(errno, out.path);
    struct stat st;
    if (CheckOpened(out, st) != 0) return Failed(out);
    if (id.Known() && IdOf(st) != id) {
      out.fd.Reset();
      return SysError::Of(ESTALE, out.path);
    }
    out.id = IdOf(st);
    out.open = true;
    return SysError::Ok();
  }

  SysError ReadHeld(const HeldFolder& folder, std::vector<FolderEntry>& entries) override {
    if (!folder.open) return SysError::Of(EBADF, folder.path);
    bool unread = folder.unread;
    folder.unread = false;
    return SysError::Of(
        ReadEntriesOf(folder.fd.Get(), entries, !unread, unread && folder.searchable), folder.path);
  }

  SysError StatHeld(const HeldFolder& folder, const std::string& name, FileStat& out) override {
    std::size_t joined = folder.path.size() + (folder.path.ends_with('/') ? 0 : 1) + name.size();
    // The looked-up name is the same file as the joined path; a joined path
    // too long for the kernel fails as it would. Names that are not one
    // entry's name go the long way, so that every answer stays what
    // StatFile gives.
    if (joined >= PATH_MAX) return SysError::Of(ENAMETOOLONG, JoinPath(folder.path, name));
    int error = folder.open && !name.empty() && name.find('/') == std::string::npos
                    ? Facts(folder.fd.Get(), name.c_str(), out)
                    : StatFileIn(folder.path, name, out);
    return error == 0 ? SysError::Ok() : SysError::Of(error, JoinPath(folder.path, name));
  }

  int StatFile(const std::string& path, FileStat& out) override {
    return Facts(AT_FDCWD, path.c_str(), out);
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
      int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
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

 private:
  static SysError Failed(HeldFolder& out) {
    SysError error = SysError::Of(errno, out.path);
    out.fd.Reset();
    return error;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

}  // namespace velmora
