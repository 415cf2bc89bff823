#pragma once
// The copy primitive: one file copied into place whole or not at all, and
// the open folders that a copy of a listed tree reads from and writes into.
//
// Every copy: the source must be a regular file (a FIFO or device is never
// opened), the destination is written through an OutputFile (a temporary
// in the destination folder, synced, renamed over the destination name; a
// link there is replaced, never written through), the copy gets the
// source's permission bits without the set-user-ID, set-group-ID and sticky
// bits (it does not keep owner and group, as cp without -p) and its
// modification time, and only the source's data ranges are copied (holes
// stay holes, as cp --sparse=auto). A copy onto its own source (same device
// and inode, also through a hard link) is refused. A source whose size,
// modification time or change time differ after the copy from before it
// changed while it was read: Refusal::kChangedWhileCopied, and the
// destination keeps what it held.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys_error.h"
#include "platform/unique_fd.h"

namespace velmora {

// What identifies a file: its device and inode. Zero where unknown.
struct FileIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool Known() const { return dev != 0 || ino != 0; }
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the open descriptor (a zero identity when fstat fails).
FileIdentity IdentityOf(int fd);

// True when a copy source is no longer as it was before the copy: its size,
// its modification time or its change time differ (a truncate, a write, a
// chmod all move the change time).
bool ChangedSince(const struct stat& before, const struct stat& after);

class FileCopier {
 public:
  virtual ~FileCopier() = default;
  // Copies the file at source to destination, replacing a destination
  // file. Failures name the path concerned.
  virtual SysError CopyFile(const std::string& source, const std::string& destination) = 0;
  // The copy tools' way: the source is name in the open folder
  // source_folder. A link as the name itself is followed, so that a file
  // listed through a link is copied as its content, but only when the link
  // belongs to the runner or root or to the owner of the file it leads to,
  // else Refusal::kForeignSourceLink (another user's link would hand the
  // runner's files to that user's reach); when expected is
  // known it must be that very file, else Refusal::kChanged. The copy goes
  // to dest_name in the open folder dest_folder. source_path and dest_path
  // are for messages only.
  virtual SysError CopyFileAt(int source_folder, const std::string& name, FileIdentity expected,
                              int dest_folder, const std::string& dest_name,
                              const std::string& source_path, const std::string& dest_path) = 0;
};

FileCopier& RealFileCopier();

// The source name in the open folder, opened for reading as CopyFileAt
// opens it (a link followed only under its owner rule, a regular file only,
// the one expected when that is known), for a copy that writes elsewhere
// than a local file; st is the file's as it was opened.
SysError OpenSourceForReading(int folder, const std::string& name, FileIdentity expected,
                              const std::string& source_path, UniqueFd& in, struct stat& st);

// The folders of a listed tree, each reached from the start folder one name
// at a time with O_NOFOLLOW, so that a folder swapped for a link after the
// walk read it leads nowhere outside the tree. One folder, and everything
// below it, can be shut out (the copy's destination, when it lies inside
// the tree: it is never read as a source).
class SourceTree {
 public:
  // Opens the start folder (the path as the user gave it). At most budget
  // folders below it are held open at once, however deep the tree: a
  // folder closed for the budget is opened again, one name at a time from
  // the nearest open folder above, when a later call needs it.
  SysError Open(const std::string& start, FileIdentity shut_out = {},
                std::size_t budget = kDefaultBudget);
  static constexpr std::size_t kDefaultBudget = 64;
  // The folder at path, which is the start folder or a folder below it in
  // the form the walk gave it (start + "/" + names). shut_out is true when
  // it is the shut-out folder or lies below it; the descriptor is then not
  // given. The descriptor stays valid until the next call.
  SysError Folder(const std::string& path, int& fd, bool& shut_out);
  // The subfolder name of the open folder parent, not through a link.
  static SysError OpenSubfolder(int parent, const std::string& name, const std::string& path,
                                UniqueFd& out);
  // The names in the open folder of regular files and links to regular
  // files, hidden names (a leading ".") left out, in no particular order.
  static SysError ListFiles(int folder, const std::string& path, std::vector<std::string>& names);

 private:
  std::string start_;
  UniqueFd start_fd_;
  FileIdentity shut_out_;
  bool start_shut_out_ = false;
  // The chain of folders of the last call below the start: names, open
  // folders (closed where the budget asked for it) and whether each is shut
  // out, so that the next entry of the same folder costs nothing.
  std::vector<std::string> names_;
  std::vector<UniqueFd> fds_;
  std::vector<bool> shut_;
  std::size_t held_ = 0;  // how many of fds_ are open
  std::size_t budget_ = kDefaultBudget;
  // Opens the chain's deepest folder (path, for messages) where it is not
  // open; keeps the chain's first levels only.
  SysError Reach(const std::string& path);
  void Forget(std::size_t levels);
};

// The destination folder of a copy, found as an output's folder is (links
// followed only where the kernel's protected_symlinks would), opened O_PATH.
SysError OpenDestinationFolder(const std::string& path, UniqueFd& out, FileIdentity& identity);
// Makes the folder name in parent when missing (an existing one is used)
// and opens it, never through a link.
SysError MakeAndOpenFolder(int parent, const std::string& name, const std::string& path,
                           UniqueFd& out);
// Syncs a folder, so that names renamed into it survive a power loss.
SysError SyncFolder(int folder, const std::string& path);

}  // namespace velmora
