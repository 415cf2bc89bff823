#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "platform/fd_io.h"
#include "platform/path.h"

namespace velmora {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel's ELOOP limit
constexpr time_t kStaleAfterSeconds = 60;

// Read from /proc where it can be, so that the umask is never changed; a
// system without /proc is read the old way, once, before any thread runs.
mode_t ReadUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        found = true;
        break;
      }
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

const mode_t startup_umask = ReadUmask();

bool StickyWorldWritable(const struct stat& folder) {
  return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

// The kernel's protected_symlinks / protected_regular / protected_fifos
// test: in a sticky world-writable folder only what the runner or the
// folder's owner owns may be followed or written.
bool MayUse(const struct stat& folder, const struct stat& entry) {
  if (!StickyWorldWritable(folder)) return true;
  return entry.st_uid == geteuid() || entry.st_uid == folder.st_uid;
}

// A relative path's names are shown without a leading "/".
std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : JoinPath(folder, name);
}

// Where a path leads: the open folder of its last name, and that name.
struct Place {
  UniqueFd folder;
  std::string name;
  std::string shown;  // the last name's path as reached, for messages
  bool exists = false;
  struct stat st {};
  struct stat folder_st {};
};

// Walks path as described in the header. want_folder: the path itself must
// be a folder, which ends up in place.folder (name empty). follow_final:
// a link as the last name is followed (else it is the place itself).
SysError Resolve(const std::string& path, bool want_folder, bool follow_final, Place& place) {
  if (path.empty()) return SysError::Of(ENOENT, path);
  std::vector<std::string> split = PathNames(path);
  std::deque<std::string> names(split.begin(), split.end());
  bool absolute = path[0] == '/';
  UniqueFd current(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current) return SysError::Of(errno, path);
  std::string shown = absolute ? "/" : "";
  bool ends_with_slash = path.back() == '/';
  int hops = 0;
  while (!names.empty()) {
    std::string name = std::move(names.front());
    names.pop_front();
    bool last = names.empty();
    if (name == ".") continue;
    if (name == "..") {
      UniqueFd up(openat(current.Get(), "..", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!up) return SysError::Of(errno, path);
      current = std::move(up);
      shown = Join(shown, name);
      continue;
    }
    std::string here = Join(shown, name);
    struct stat folder_st;
    if (fstat(current.Get(), &folder_st) != 0) return SysError::Of(errno, path);
    UniqueFd node(openat(current.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!node) {
      if (errno == ENOENT && last && !want_folder && !ends_with_slash) {
        place.folder = std::move(current);
        place.name = name;
        place.shown = here;
        place.exists = false;
        place.folder_st = folder_st;
        return SysError::Ok();
      }
      return SysError::Of(errno, path);
    }
    struct stat st;
    if (fstat(node.Get(), &st) != 0) return SysError::Of(errno, path);
    if (S_ISLNK(st.st_mode) && (!last || follow_final || want_folder)) {
      if (!MayUse(folder_st, st)) return SysError::Refused(Refusal::kForeignLink, EACCES, here);
      if (++hops > kMaxLinkHops) return SysError::Of(ELOOP, path);
      // Read through the link's own descriptor: the link checked is the
      // link read, even if the name is swapped meanwhile.
      std::string target(PATH_MAX, '\0');
      ssize_t length = readlinkat(node.Get(), "", target.data(), target.size());
      if (length < 0) return SysError::Of(errno, path);
      if (static_cast<std::size_t>(length) >= target.size())
        return SysError::Of(ENAMETOOLONG, path);
      target.resize(static_cast<std::size_t>(length));
      if (target.empty()) return SysError::Of(ENOENT, path);
      std::vector<std::string> more = PathNames(target);
      names.insert(names.begin(), more.begin(), more.end());
      if (target[0] == '/') {
        current.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!current) return SysError::Of(errno, path);
        shown = "/";
      }
      if (last && target.back() == '/') ends_with_slash = true;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (last && !want_folder) return SysError::Of(EISDIR, path);
      current = std::move(node);
      shown = here;
      continue;
    }
    if (!last || want_folder) return SysError::Of(ENOTDIR, path);
    if (ends_with_slash) return SysError::Of(ENOTDIR, path);
    place.folder = std::move(current);
    place.name = name;
    place.shown = here;
    place.exists = true;
    place.st = st;
    place.folder_st = folder_st;
    return SysError::Ok();
  }
  if (!want_folder) return SysError::Of(EISDIR, path);
  place.folder = std::move(current);
  place.shown = shown;
  return SysError::Ok();
}

std::string RandomLetters(std::size_t count) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = RetryInterrupted([&] { return getrandom(bytes + got, count - got, 0); });
    if (n < 0) {
      // No entropy source: the clock and the address space still make a
      // name that O_EXCL keeps safe; only its guessability suffers.
      unsigned long seed = static_cast<unsigned long>(time(nullptr)) ^
                           reinterpret_cast<unsigned long>(&got) ^ static_cast<unsigned>(getpid());
      for (std::size_t i = got; i < count; ++i) {
        seed = seed * 6364136223846793005UL + 1442695040888963407UL;
        bytes[i] = static_cast<unsigned char>(seed >> 33);
      }
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += kLetters[bytes[i] % (sizeof kLetters - 1)];
  return out;
}

bool LockForWriting(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Removes temporaries of this program's naming in the folder that a killed
// run left behind: the same user's, older than a minute, held by nobody.
void SweepStaleTemporaries(int folder) {
  UniqueFd readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable) return;
  DIR* dir = fdopendir(readable.Get());
  if (dir == nullptr) return;
  readable.Release();
  time_t now = time(nullptr);
  uid_t me = geteuid();
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, kTempPrefix.data(), kTempPrefix.size()) != 0) continue;
    // Looked at before it is opened: only a plain file of this user is
    // ever opened (a device's open can do anything).
    struct stat seen;
    if (fstatat(dirfd(dir), entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(seen.st_mode) || seen.st_uid != me || seen.st_nlink != 1)
      continue;
    UniqueFd fd(
        openat(dirfd(dir), entry->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) continue;
    struct stat st;
    if (fstat(fd.Get(), &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino ||
        st.st_nlink != 1 || now - st.st_mtime < kStaleAfterSeconds)
      continue;
    if (!LockForWriting(fd.Get())) continue;  // a live run holds it
    struct stat again;
    if (fstatat(dirfd(dir), entry->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 &&
        again.st_dev == st.st_dev && again.st_ino == st.st_ino)
      unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

// Each folder is swept once per run. A folder is known by its device, inode
// and birth time: an inode number alone comes back for a new folder once
// the old one is gone.
void SweepOnce(int folder) {
  struct statx sx;
  if (statx(folder, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return;
  auto key = std::make_tuple(sx.stx_dev_major, sx.stx_dev_minor, sx.stx_ino, sx.stx_btime.tv_sec,
                             sx.stx_btime.tv_nsec);
  static std::mutex mutex;
  static std::set<decltype(key)> swept;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!swept.insert(key).second) return;
  }
  SweepStaleTemporaries(folder);
}

// Mode bits for the new file given what it replaces.
mode_t KeptMode(const struct stat& replaced, bool group_kept) {
  mode_t mode = replaced.st_mode & 0777;
  // The new group must not get what the old group had: give it what every
  // other user has.
  if (!group_kept) mode = (mode & ~static_cast<mode_t>(070)) | ((mode & 07) << 3);
  return mode;
}

// The descriptor that path names as a stream of the program's own ("-",
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1.
int StreamNamed(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    int fd = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9' || fd > 100000) return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return -1;
}

}  // namespace

mode_t StartupUmask() { return startup_umask; }

SysError OutputFile::OpenFolder(const std::string& path, UniqueFd& folder) {
  Place place;
  if (SysError error = Resolve(path, true, true, place)) return error;
  folder = std::move(place.folder);
  return SysError::Ok();
}

SysError OutputFile::Open(const std::string& path, const OutputOptions& options,
                          std::unique_ptr<OutputFile>& out) {
  out.reset();
  if (int stream = StreamNamed(path); stream >= 0) {
    // The descriptor as it stands: reopening its name would start at the
    // beginning of a file that is being appended to, or replace it.
    if (fcntl(stream, F_GETFD) < 0) return SysError::Of(errno, path);
    std::unique_ptr<OutputFile> file(new OutputFile());
    file->kind_ = Kind::kStream;
    file->options_ = options;
    file->display_path_ = path;
    file->stream_fd_ = stream;
    out = std::move(file);
    return SysError::Ok();
  }
  Place place;
  if (SysError error = Resolve(path, false, !options.replace_final, place)) return error;
  UniqueFd folder = std::move(place.folder);
  if (SysError error = OpenIn(folder.Get(), place.name, path, options, out)) return error;
  out->own_folder_ = std::move(folder);
  return SysError::Ok();
}

SysError OutputFile::OpenIn(int folder, const std::string& name, const std::string& display_path,
                            const OutputOptions& options, std::unique_ptr<OutputFile>& out) {
  out.reset();
  std::unique_ptr<OutputFile> file(new OutputFile());
  file->options_ = options;
  file->display_path_ = display_path;
  file->folder_ = folder;
  file->name_ = name;

  struct stat folder_st;
  if (fstat(folder, &folder_st) != 0) return SysError::Of(errno, display_path);
  struct stat st;
  bool exists = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return SysError::Of(errno, display_path);

  if (exists && S_ISDIR(st.st_mode)) return SysError::Of(EISDIR, display_path);
  if (exists && !options.replace_final) {
    if (!MayUse(folder_st, st))
      return SysError::Refused(Refusal::kForeignFile, EACCES, display_path);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode)) {
      // A FIFO waits here for its reader, as a shell's redirection does.
      UniqueFd fd(openat(folder, name.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
      if (!fd) return SysError::Of(errno, display_path);
      struct stat now;
      if (fstat(fd.Get(), &now) != 0) return SysError::Of(errno, display_path);
      if (S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
        return SysError::Of(ESTALE, display_path);  // swapped while it was opened
      file->kind_ = Kind::kNode;
      file->fd_ = std::move(fd);
      out = std::move(file);
      return SysError::Ok();
    }
    if (!S_ISREG(st.st_mode)) return SysError::Of(ENXIO, display_path);  // a socket
  }

  SweepOnce(folder);
  int create_error = EEXIST;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = std::string(kTempPrefix) + RandomLetters(12);
    InterruptsHeld held;  // the temporary exists only with its cleanup
    UniqueFd fd(
        openat(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
      create_error = errno;
      if (errno == EEXIST) continue;
      break;
    }
    file->temp_name_ = temp;
    file->cleanup_ = InterruptCleanup::UnlinkFileAt(folder, temp);
    file->fd_ = std::move(fd);
    break;
  }
  if (!file->fd_) return SysError::Of(create_error, display_path);
  // A file system without locks still gets its output; the sweep of a
  // later run cannot lock such a temporary either, so it never removes it.
  LockForWriting(file->fd_.Get());

  mode_t mode;
  if (options.create_mode) {
    mode = *options.create_mode & 0777;
  } else if (exists && S_ISREG(st.st_mode) && !options.replace_final) {
    struct stat mine;
    bool group_kept = true;
    if (fstat(file->fd_.Get(), &mine) == 0 &&
        (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid)) {
      if (fchown(file->fd_.Get(), st.st_uid, st.st_gid) != 0) {
        // Not root: the owner stays the runner; the group can still be
        // kept where the runner belongs to it.
        group_kept = fchown(file->fd_.Get(), static_cast<uid_t>(-1), st.st_gid) == 0;
      }
    }
    mode = KeptMode(st, group_kept);
  } else {
    mode = 0666 & ~startup_umask;
  }
  if (fchmod(file->fd_.Get(), mode) != 0) return SysError::Of(errno, display_path);
  file->kind_ = Kind::kReplace;
  out = std::move(file);
  return SysError::Ok();
}

OutputFile::~OutputFile() {
  if (!done_) Abandon();
}

void OutputFile::Abandon() {
  done_ = true;
  if (kind_ == Kind::kReplace && !temp_name_.empty() && folder_ >= 0)
    unlinkat(folder_, temp_name_.c_str(), 0);
  cleanup_.Drop();
  fd_.Reset();
}

SysError OutputFile::Write(std::string_view bytes) {
  if (error_ || done_) return error_;
  error_ = WriteAll(fd(), bytes.data(), bytes.size(), display_path_);
  return error_;
}

SysError OutputFile::WriteFrom(int in) {
  char buffer[1 << 16];
  for (;;) {
    if (error_ || done_) return error_;
    ssize_t got = RetryInterrupted([&] { return read(in, buffer, sizeof buffer); });
    if (got < 0) return SysError::Of(errno, display_path_);
    if (got == 0) return SysError::Ok();
    Write(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

SysError OutputFile::Commit() {
  if (done_) return error_ ? error_ : SysError::Of(EBADF, display_path_);
  if (error_) {
    Abandon();
    return error_;
  }
  if (kind_ == Kind::kStream) {
    done_ = true;
    return SysError::Ok();
  }
  if (kind_ == Kind::kNode) {
    done_ = true;
    int fd = fd_.Release();
    if (close(fd) != 0 && errno != EINTR) return SysError::Of(errno, display_path_);
    return SysError::Ok();
  }
  // The data reaches the disk before the name points at it: a power loss
  // leaves either the previous file or the whole new one.
  if (fsync(fd_.Get()) != 0) {
    error_ = SysError::Of(errno, display_path_);
    Abandon();
    return error_;
  }
  if (renameat(folder_, temp_name_.c_str(), folder_, name_.c_str()) != 0) {
    error_ = SysError::Of(errno, display_path_);
    Abandon();
    return error_;
  }
  done_ = true;
  cleanup_.Drop();
  fd_.Reset();  // also ends the lock
  if (options_.sync_folder) {
    UniqueFd readable(openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable || fsync(readable.Get()) != 0) {
      // The file is in place; only its durability is in doubt.
      if (errno != EINVAL) return SysError::Of(errno, display_path_);
    }
  }
  return SysError::Ok();
}

std::string OutputFile::FdPath() const {
  if (kind_ != Kind::kReplace || !fd_) return "";
  return "/proc/self/fd/" + std::to_string(fd_.Get());
}

}  // namespace velmora
