// slowfs: a read-only FUSE passthrough of one folder that waits a set time
// before answering each lookup, getattr, open, opendir and readdir, so that a
// walk over a file server's share can be measured on one machine.
//
//   slowfs SOURCE MOUNTPOINT [--delay-us N] [--cache-s S] [--unknown-types]
//          [FUSE options]
//
// N defaults to 200 (0.2 ms, a round trip on a quick local network). S (by
// default 1) is how long the kernel may trust a name or a file's facts it was
// given, like a network client's attribute cache: long enough that the
// statx after a lookup costs no second round trip, short enough that a
// later run of the benchmark asks again. Reads of file data are not delayed.
// A folder is read in one request (the library keeps the entries for the
// kernel's later pages), as a network client reads a small folder in one
// round trip. Writes of every kind are refused (the mount is read-only).
// With --unknown-types a folder's read tells no entry's type (DT_UNKNOWN, as
// some file systems and shares report), so that a walk must ask each name.
//
// It runs in the foreground unless told otherwise only when -f is given (as
// every FUSE program); unmount with `fusermount3 -u MOUNTPOINT`.
#define FUSE_USE_VERSION 35

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

int root_fd = -1;
long delay_ns = 200 * 1000;
double cache_s = 1.0;
bool unknown_types = false;

void Delay() {
  if (delay_ns <= 0) return;
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_nsec += delay_ns;
  until.tv_sec += until.tv_nsec / 1000000000;
  until.tv_nsec %= 1000000000;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// The library's paths start with "/"; below the source folder they are
// relative to its descriptor ("." for the top).
const char* Relative(const char* path) {
  while (*path == '/') ++path;
  return *path ? path : ".";
}

struct OpenFolder {
  DIR* dir;
  std::mutex lock;
};

OpenFolder* FolderOf(fuse_file_info* fi) { return reinterpret_cast<OpenFolder*>(fi->fh); }

void* Init(fuse_conn_info* conn, fuse_config* cfg) {
  // Plain readdir: the entries' facts come from lookups, one per name, as
  // they do from a share whose client does not read ahead.
  conn->want &= ~FUSE_CAP_READDIRPLUS;
  cfg->use_ino = 1;
  cfg->readdir_ino = 1;
  cfg->entry_timeout = cache_s;
  cfg->attr_timeout = cache_s;
  cfg->negative_timeout = cache_s;
  cfg->kernel_cache = 0;
  return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  Delay();
  int rc = fi ? fstat(static_cast<int>(fi->fh), st)
              : fstatat(root_fd, Relative(path), st, AT_SYMLINK_NOFOLLOW);
  return rc == 0 ? 0 : -errno;
}

int ReadLink(const char* path, char* buf, size_t size) {
  if (size == 0) return -EINVAL;
  ssize_t n = readlinkat(root_fd, Relative(path), buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = '\0';
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  Delay();
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  if (fi->flags & (O_TRUNC | O_CREAT)) return -EROFS;
  int fd = openat(root_fd, Relative(path), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  ssize_t n = pread(static_cast<int>(fi->fh), buf, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Release(const char*, fuse_file_info* fi) {
  close(static_cast<int>(fi->fh));
  return 0;
}

int OpenDir(const char* path, fuse_file_info* fi) {
  Delay();
  int fd = openat(root_fd, Relative(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int e = errno;
    close(fd);
    return -e;
  }
  fi->fh = reinterpret_cast<uint64_t>(new OpenFolder{dir, {}});
  return 0;
}

int ReadDir(const char*, void* buf, fuse_fill_dir_t filler, off_t, fuse_file_info* fi,
            fuse_readdir_flags) {
  Delay();
  OpenFolder* folder = FolderOf(fi);
  std::lock_guard<std::mutex> hold(folder->lock);
  // Offset 0 in every entry: the library collects the whole folder from
  // this one call and serves the kernel's pages from it.
  rewinddir(folder->dir);
  errno = 0;
  while (dirent* e = readdir(folder->dir)) {
    struct stat st {};
    st.st_ino = e->d_ino;
    st.st_mode = unknown_types ? 0 : static_cast<mode_t>(DTTOIF(e->d_type));
    if (filler(buf, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) {
      return -ENOMEM;
    }
    errno = 0;
  }
  return errno ? -errno : 0;
}

int ReleaseDir(const char*, fuse_file_info* fi) {
  OpenFolder* folder = FolderOf(fi);
  closedir(folder->dir);
  delete folder;
  return 0;
}

int Access(const char* path, int mask) {
  if (mask & W_OK) return -EROFS;
  return faccessat(root_fd, Relative(path), mask, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int StatFs(const char*, struct statvfs* st) { return fstatvfs(root_fd, st) == 0 ? 0 : -errno; }

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: slowfs SOURCE MOUNTPOINT [--delay-us N] [--cache-s S] [--unknown-types]\n"
               "              [FUSE options]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args{argv[0]};
  const char* source = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--delay-us" || arg == "--cache-s") {
      if (i + 1 >= argc) Usage();
      char* end = nullptr;
      double value = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(value >= 0)) Usage();
      if (arg == "--delay-us") {
        delay_ns = static_cast<long>(value * 1000);
      } else {
        cache_s = value;
      }
    } else if (arg == "--unknown-types") {
      unknown_types = true;
    } else if (arg == "-h" || arg == "--help") {
      Usage();
    } else if (arg[0] != '-' && !source) {
      source = argv[i];
    } else {
      args.push_back(argv[i]);
      if ((arg == "-o") && i + 1 < argc) args.push_back(argv[++i]);
    }
  }
  if (!source) Usage();
  root_fd = open(source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) {
    std::perror(source);
    return 1;
  }
  // A sleep of 0.2 ms should end close to 0.2 ms after it began, not up to
  // the default 50 µs of timer slack later; the worker threads inherit it.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  static char options[] = "-o";
  static char mount_options[] =
      "ro,default_permissions,fsname=slowfs,subtype=slowfs,max_threads=64";
  args.push_back(options);
  args.push_back(mount_options);
  args.push_back(nullptr);

  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readlink = ReadLink;
  ops.open = Open;
  ops.read = Read;
  ops.release = Release;
  ops.opendir = OpenDir;
  ops.readdir = ReadDir;
  ops.releasedir = ReleaseDir;
  ops.access = Access;
  ops.statfs = StatFs;
  return fuse_main(static_cast<int>(args.size()) - 1, args.data(), &ops, nullptr);
}
