// One file copied whole or not at all, and the open folders a tree copy
// reads from and writes into (see file_copy.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/fd_io.h"
#include "platform/file_copy.h"
#include "platform/output_file.h"
#include "platform/path.h"

namespace velmora {
namespace {

bool IsCopyRangeUnsupported(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF || error == EPERM;
}

// Copies length bytes at offset from in to the same offset of out: the
// kernel moves them where it can (and shares the blocks where the file
// system can), read and write elsewhere. reached is where the reading
// stopped: offset + length, or the file's end when the file got shorter.
// Returns 0, or errno with read_side telling whose failure it was.
int CopyRange(int in, int out, off_t offset, off_t length, off_t& reached, bool& read_side) {
  off_t in_off = offset, out_off = offset;
  off_t left = length;
  reached = offset;
  while (left > 0) {
    ssize_t done = RetryInterrupted([&] {
      return copy_file_range(in, &in_off, out, &out_off, static_cast<std::size_t>(left), 0);
    });
    if (done < 0) {
      if (IsCopyRangeUnsupported(errno)) break;
      read_side = errno == EIO;  // the kernel does not say which side failed
      return errno;
    }
    reached = in_off;
    if (done == 0) return 0;  // the end of the file: what is there is copied
    left -= done;
  }
  char buffer[1 << 16];
  while (left > 0) {
    std::size_t want =
        left < static_cast<off_t>(sizeof buffer) ? static_cast<std::size_t>(left) : sizeof buffer;
    ssize_t got = RetryInterrupted([&] { return pread(in, buffer, want, in_off); });
    if (got < 0) {
      read_side = true;
      return errno;
    }
    if (got == 0) return 0;
    in_off += got;
    left -= got;
    if (int error =
            WriteFullyAt(out, std::string_view(buffer, static_cast<std::size_t>(got)), out_off);
        error != 0) {
      read_side = false;
      return error;
    }
    out_off += got;
    reached = in_off;
  }
  return 0;
}

// Copies the data ranges of in (SEEK_DATA / SEEK_HOLE) up to size, the size
// seen before the copy, so that holes stay holes. A file system without hole
// support gives the whole file as one range. The copy ends where the file
// really ends, never padded out to size: a file that got shorter meanwhile
// is copied as far as it still reaches (and the caller reports the change).
int CopySparse(int in, int out, off_t size, bool& read_side) {
  off_t position = 0;
  off_t end = size;
  while (position < size) {
    off_t data = lseek(in, position, SEEK_DATA);
    off_t hole;
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left, or the end came sooner
      data = position;
      hole = size;
    } else {
      hole = lseek(in, data, SEEK_HOLE);
      if (hole < 0) hole = size;
    }
    if (data >= size) break;
    if (hole > size) hole = size;
    off_t reached = data;
    if (int error = CopyRange(in, out, data, hole - data, reached, read_side); error != 0)
      return error;
    if (reached < hole) {
      end = reached;
      break;
    }
    position = hole;
  }
  struct stat now;
  if (fstat(in, &now) == 0 && now.st_size < end) end = now.st_size;
  if (ftruncate(out, end) != 0) {
    read_side = false;
    return errno;
  }
  return 0;
}

}  // namespace

bool ChangedSince(const struct stat& before, const struct stat& after) {
  auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return before.st_size != after.st_size || !same(before.st_mtim, after.st_mtim) ||
         !same(before.st_ctim, after.st_ctim);
}

namespace {

// Opens the regular file that the O_PATH descriptor names for reading,
// through /proc/self/fd so that it is the very same file; the name is
// never looked up again.
SysError Reopen(int path_fd, const struct stat& seen, const std::string& source_path,
                UniqueFd& in) {
  std::string self = "/proc/self/fd/" + std::to_string(path_fd);
  in.Reset(open(self.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!in) return SysError::Of(errno, source_path);
  struct stat st;
  if (fstat(in.Get(), &st) != 0) return SysError::Of(errno, source_path);
  if (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)
    return SysError::Refused(Refusal::kChanged, ESTALE, source_path);
  return SysError::Ok();
}

// The source checked: a regular file (never a FIFO or device, which the
// O_PATH descriptor did not open), the one expected when that is known.
SysError CheckSource(int path_fd, FileIdentity expected, const std::string& source_path,
                     struct stat& st) {
  if (fstat(path_fd, &st) != 0) return SysError::Of(errno, source_path);
  if (!S_ISREG(st.st_mode)) return SysError::Refused(Refusal::kNotRegular, EINVAL, source_path);
  if (expected.Known() && (expected.dev != static_cast<std::uint64_t>(st.st_dev) ||
                           expected.ino != static_cast<std::uint64_t>(st.st_ino)))
    return SysError::Refused(Refusal::kChanged, ESTALE, source_path);
  return SysError::Ok();
}

OutputOptions CopyOptions(const struct stat& source) {
  OutputOptions options;
  options.replace_final = true;
  // The permission bits without 04000, 02000 and 01000: the copy belongs to
  // whoever runs the program, so a set-user-ID bit would hand that user's
  // rights to the source's program.
  options.create_mode = source.st_mode & 0777;
  return options;
}

// The copy is committed only when the source stayed as it was seen before
// it: a file written, truncated or grown while it was read gives a copy
// that matches no state of the file, so it is dropped (the destination keeps
// what it held) and the source named.
SysError CopyInto(int in, const struct stat& st, OutputFile& out, const std::string& source_path) {
  bool read_side = false;
  if (int error = CopySparse(in, out.fd(), st.st_size, read_side); error != 0)
    return SysError::Of(error, read_side ? source_path : out.display_path());
  struct stat after;
  if (fstat(in, &after) != 0) return SysError::Of(errno, source_path);
  if (ChangedSince(st, after))
    return SysError::Refused(Refusal::kChangedWhileCopied, ESTALE, source_path);
  timespec times[2] = {st.st_atim, st.st_mtim};
  if (futimens(out.fd(), times) != 0) return SysError::Of(errno, out.display_path());
  return out.Commit();
}

SysError RefuseSameFile(int dest_folder, const std::string& dest_name, const struct stat& src,
                        const std::string& named) {
  struct stat dst;
  if (fstatat(dest_folder, dest_name.c_str(), &dst, 0) == 0 && dst.st_dev == src.st_dev &&
      dst.st_ino == src.st_ino)
    return SysError::Refused(Refusal::kSameFile, EEXIST, named);
  return SysError::Ok();
}

// Opens the listed name in folder O_PATH. A link as the name itself is
// followed only when its owner could hand out its target anyway: the link
// is the runner's or root's, or its owner owns the file it leads to (the
// kernel's protected_symlinks test, with the target's owner in place of the
// folder's, applied in every folder). Otherwise another user's link to a
// file only the runner may read would copy that file into a place where the
// link's owner can read it. The link's text is read from the very link
// whose owner was checked, and followed from its folder, as the kernel does.
SysError OpenListedSource(int folder, const std::string& name, const std::string& source_path,
                          UniqueFd& out) {
  UniqueFd entry(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!entry) return SysError::Of(errno, source_path);
  struct stat link;
  if (fstat(entry.Get(), &link) != 0) return SysError::Of(errno, source_path);
  if (!S_ISLNK(link.st_mode)) {
    out = std::move(entry);
    return SysError::Ok();
  }
  char text[PATH_MAX];
  ssize_t length = readlinkat(entry.Get(), "", text, sizeof text);
  if (length < 0) return SysError::Of(errno, source_path);
  if (static_cast<std::size_t>(length) >= sizeof text)
    return SysError::Of(ENAMETOOLONG, source_path);
  text[length] = '\0';
  out.Reset(openat(folder, text, O_PATH | O_CLOEXEC));
  if (!out) return SysError::Of(errno, source_path);
  struct stat target;
  if (fstat(out.Get(), &target) != 0) return SysError::Of(errno, source_path);
  if (link.st_uid != geteuid() && link.st_uid != 0 && link.st_uid != target.st_uid) {
    out.Reset();
    return SysError::Refused(Refusal::kForeignSourceLink, EACCES, source_path);
  }
  return SysError::Ok();
}

class PosixFileCopier : public FileCopier {
 public:
  SysError CopyFile(const std::string& source, const std::string& destination) override {
    UniqueFd path_fd(open(source.c_str(), O_PATH | O_CLOEXEC));
    if (!path_fd) return SysError::Of(errno, source);
    struct stat st;
    if (SysError error = CheckSource(path_fd.Get(), {}, source, st)) return error;
    struct stat dst;
    if (stat(destination.c_str(), &dst) == 0 && dst.st_dev == st.st_dev && dst.st_ino == st.st_ino)
      return SysError::Refused(Refusal::kSameFile, EEXIST, destination);
    UniqueFd in;
    if (SysError error = Reopen(path_fd.Get(), st, source, in)) return error;
    std::unique_ptr<OutputFile> out;
    if (SysError error = OutputFile::Open(destination, CopyOptions(st), out)) return error;
    return CopyInto(in.Get(), st, *out, source);
  }

  SysError CopyFileAt(int source_folder, const std::string& name, FileIdentity expected,
                      int dest_folder, const std::string& dest_name, const std::string& source_path,
                      const std::string& dest_path) override {
    UniqueFd path_fd;
    if (SysError error = OpenListedSource(source_folder, name, source_path, path_fd)) return error;
    struct stat st;
    if (SysError error = CheckSource(path_fd.Get(), expected, source_path, st)) return error;
    // Named by its source, as every failure of a listed file is.
    if (SysError error = RefuseSameFile(dest_folder, dest_name, st, source_path)) return error;
    UniqueFd in;
    if (SysError error = Reopen(path_fd.Get(), st, source_path, in)) return error;
    std::unique_ptr<OutputFile> out;
    if (SysError error =
            OutputFile::OpenIn(dest_folder, dest_name, dest_path, CopyOptions(st), out))
      return error;
    return CopyInto(in.Get(), st, *out, source_path);
  }
};

}  // namespace

SysError OpenSourceForReading(int folder, const std::string& name, FileIdentity expected,
                              const std::string& source_path, UniqueFd& in, struct stat& st) {
  UniqueFd path_fd;
  if (SysError error = OpenListedSource(folder, name, source_path, path_fd)) return error;
  if (SysError error = CheckSource(path_fd.Get(), expected, source_path, st)) return error;
  return Reopen(path_fd.Get(), st, source_path, in);
}

FileIdentity IdentityOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FileCopier& RealFileCopier() {
  static PosixFileCopier copier;
  return copier;
}

SysError SourceTree::Open(const std::string& start, FileIdentity shut_out, std::size_t budget) {
  start_ = start;
  shut_out_ = shut_out;
  budget_ = budget < 2 ? 2 : budget;
  names_.clear();
  fds_.clear();
  shut_.clear();
  held_ = 0;
  start_fd_.Reset(open(start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!start_fd_) return SysError::Of(errno, start);
  start_shut_out_ = shut_out.Known() && IdentityOf(start_fd_.Get()) == shut_out;
  return SysError::Ok();
}

SysError SourceTree::OpenSubfolder(int parent, const std::string& name, const std::string& path,
                                   UniqueFd& out) {
  out.Reset(openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (out) return SysError::Ok();
  // The walk saw a folder here; a link or a file in its place now is a
  // swap, and is never followed.
  if (errno == ENOTDIR || errno == ELOOP) return SysError::Refused(Refusal::kChanged, errno, path);
  return SysError::Of(errno, path);
}

SysError SourceTree::Folder(const std::string& path, int& fd, bool& shut_out) {
  fd = -1;
  shut_out = false;
  if (!start_fd_) return SysError::Of(EBADF, path);
  std::string relative;
  if (path == start_) {
    relative.clear();
  } else {
    std::string prefix = start_.back() == '/' ? start_ : start_ + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return SysError::Of(EINVAL, path);
    relative = path.substr(prefix.size());
  }
  std::vector<std::string> names = PathNames(relative);
  for (const std::string& name : names)
    if (name == "." || name == "..") return SysError::Of(EINVAL, path);
  std::size_t common = 0;
  while (common < names.size() && common < names_.size() && names[common] == names_[common])
    ++common;
  Forget(common);
  for (std::size_t i = common; i < names.size(); ++i) {
    names_.push_back(names[i]);
    fds_.emplace_back();
    shut_.push_back(false);
  }
  if (!names_.empty())
    if (SysError error = Reach(path)) return error;
  shut_out = names_.empty() ? start_shut_out_ : shut_.back();
  if (!shut_out) fd = names_.empty() ? start_fd_.Get() : fds_.back().Get();
  return SysError::Ok();
}

// Opens the deepest level of the chain when it is not open: from the
// nearest open level above (or the start folder), one name at a time, each
// level checked again for being the shut-out folder. Past the budget the
// shallowest open levels are closed; a later entry that needs one of them
// opens it again the same way.
SysError SourceTree::Reach(const std::string& path) {
  std::size_t last = names_.size() - 1;
  if (fds_[last]) return SysError::Ok();
  std::size_t from = last;
  while (from > 0 && !fds_[from - 1]) --from;
  for (std::size_t i = from; i <= last; ++i) {
    int parent = i == 0 ? start_fd_.Get() : fds_[i - 1].Get();
    UniqueFd next;
    if (SysError error = OpenSubfolder(parent, names_[i], "", next)) {
      // The path is built only for the message: built at every level it
      // would cost the square of a deep chain's depth.
      error.path = start_;
      for (std::size_t k = 0; k <= i; ++k) error.path = JoinPath(error.path, names_[k]);
      if (i == last) error.path = path;
      Forget(i);  // the chain below the level that failed is not there
      return error;
    }
    bool parent_shut = i == 0 ? start_shut_out_ : shut_[i - 1];
    shut_[i] = parent_shut || (shut_out_.Known() && IdentityOf(next.Get()) == shut_out_);
    fds_[i] = std::move(next);
    ++held_;
    // Any level above i may go; i is the parent of the next one.
    for (std::size_t k = 0; held_ > budget_ && k < i; ++k) {
      if (fds_[k]) {
        fds_[k].Reset();
        --held_;
      }
    }
  }
  return SysError::Ok();
}

void SourceTree::Forget(std::size_t levels) {
  while (names_.size() > levels) {
    if (fds_.back()) --held_;
    names_.pop_back();
    fds_.pop_back();
    shut_.pop_back();
  }
}

SysError SourceTree::ListFiles(int folder, const std::string& path,
                               std::vector<std::string>& names) {
  names.clear();
  UniqueFd readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable) return SysError::Of(errno, path);
  DIR* dir = fdopendir(readable.Get());
  if (dir == nullptr) return SysError::Of(errno, path);
  readable.Release();
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    bool file = entry->d_type == DT_REG;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat st;
      file = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (file) names.emplace_back(entry->d_name);
    errno = 0;
  }
  int error = errno;
  closedir(dir);
  if (error != 0) return SysError::Of(error, path);
  return SysError::Ok();
}

SysError OpenDestinationFolder(const std::string& path, UniqueFd& out, FileIdentity& identity) {
  if (SysError error = OutputFile::OpenFolder(path, out)) return error;
  identity = IdentityOf(out.Get());
  return SysError::Ok();
}

SysError MakeAndOpenFolder(int parent, const std::string& name, const std::string& path,
                           UniqueFd& out) {
  if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return SysError::Of(errno, path);
  out.Reset(openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!out) return SysError::Of(errno == ELOOP ? ENOTDIR : errno, path);
  return SysError::Ok();
}

SysError SyncFolder(int folder, const std::string& path) {
  UniqueFd readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable) return SysError::Of(errno, path);
  if (fsync(readable.Get()) != 0 && errno != EINVAL) return SysError::Of(errno, path);
  return SysError::Ok();
}

}  // namespace velmora
