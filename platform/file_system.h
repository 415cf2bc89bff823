#pragma once
// The file system as the listing core sees it: reading one folder, the facts
// of one file, and the folders a walk holds open. The path calls return 0 or
// an errno value; the held-folder calls return a SysError; none throws.
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys_error.h"
#include "platform/unique_fd.h"

namespace velmora {

enum class EntryKind : std::uint8_t {
  kFile,        // a regular file, or a symbolic link to one
  kFolder,      // a real folder
  kFolderLink,  // a symbolic link to a folder: shown, never entered by a walk
  kOther,       // FIFO, socket, device, dangling link: never listed
};

// Which folder a folder is: its device and inode. Zero where the file system
// tells none.
struct FolderId {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool Known() const { return dev != 0 || ino != 0; }
  friend bool operator==(const FolderId&, const FolderId&) = default;
};

struct FolderEntry {
  std::string name;  // the file system's bytes
  EntryKind kind;
  FolderId id;  // of a kFolder, as the folder's read found it (not followed)
};

struct FileStat {
  std::int64_t modified_sec = 0;  // seconds since the epoch, whole seconds
  std::int64_t size = 0;
  // false where the file system keeps no birth time, or reports 0 for it
  bool has_birth = false;
  std::int64_t birth_sec = 0;
  std::uint64_t dev = 0;  // of the file itself (a link followed)
  std::uint64_t ino = 0;
};

// A folder as a walk holds it: its whole path (for messages, and for file
// systems that keep nothing open), which folder it is, and its open
// descriptor where the file system keeps one. Owned by the walk; closing it
// early (Close) keeps path and id, so that it can be opened again from its
// parent and checked to be the same folder.
struct HeldFolder {
  std::string path;
  FolderId id;
  UniqueFd fd;
  bool open = false;  // false until opened, and after Close
  // Just opened: the descriptor has not been read yet (so it need not be
  // rewound), and whether looking up "." in it worked (then it can be
  // searched, and its names' files can be looked up).
  mutable bool unread = false;
  bool searchable = false;

  void Close() {
    fd.Reset();
    open = false;
    unread = false;
  }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads every entry of the folder (hidden ones too; "." and ".." never).
  // A read that fails part way fails as a whole: a half-read folder would
  // silently lose files.
  virtual int ReadFolder(const std::string& path, std::vector<FolderEntry>& entries) = 0;

  // The facts of a regular file, following a symbolic link. A name that is
  // not a regular file fails with EINVAL; it is never opened.
  virtual int StatFile(const std::string& path, FileStat& stat) = 0;

  // StatFile of the file name in folder (folder "/" name, or "/" name in the
  // root), with the same result.
  virtual int StatFileIn(const std::string& folder, const std::string& name, FileStat& stat) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return StatFile(path, stat);
  }

  // 0 when the file name in folder can be asked for by its path, else what
  // asking would fail with for the path alone: ENAMETOOLONG when the joined
  // path reaches PATH_MAX. Asks the file system nothing.
  virtual int CheckNameIn(const std::string& folder, std::string_view name);

  // The held folders of a walk. A file system that keeps nothing open (the
  // default) reaches each by its path; the real one opens each subfolder by
  // its name from its open parent and never through a link.
  //
  // OpenHeld opens a walk's start folder, named by the user (a link to a
  // folder is followed there, as the user named it).
  virtual SysError OpenHeld(const std::string& path, HeldFolder& out);
  // Opens the subfolder name of the open folder parent. When id is known,
  // the folder opened must be that folder: a name that has meanwhile become
  // a link, a file or another folder fails (ENOTDIR, ELOOP or ESTALE) and
  // is never entered.
  virtual SysError OpenHeldSubfolder(const HeldFolder& parent, const std::string& name,
                                     const FolderId& id, HeldFolder& out);
  // ReadFolder of a held folder.
  virtual SysError ReadHeld(const HeldFolder& folder, std::vector<FolderEntry>& entries);
  // StatFileIn of a name in a held folder, looked up from the open folder.
  virtual SysError StatHeld(const HeldFolder& folder, const std::string& name, FileStat& stat);

  // True when path names a real folder (not a link to one).
  virtual bool IsRealFolder(const std::string& path) = 0;

  // Creates one folder (mode 0777 less the umask).
  virtual int MakeFolder(const std::string& path) = 0;

  // True when a file of more than 0 bytes lies in the folder or any real
  // folder below it; links are not followed. Stops at the first such file.
  virtual bool FolderHoldsData(const std::string& path) = 0;

  // Ends the requests that wait on a slow file system (a share whose server
  // stopped answering): they fail with ECANCELED at once, and later calls
  // work as before. Called from another thread than the waiting ones; a
  // local file system has nothing to end.
  virtual void AbandonWaits() {}

  // How many threads a walk from path reads with when the user left it to
  // the program; 0: one per core, and more while they wait. A file system
  // whose reads wait for a network asks for its own number.
  virtual unsigned ReadersFor(const std::string& path) {
    (void)path;
    return 0;
  }
};

// Errors of OpenHeldSubfolder that mean the name is no longer the folder
// its parent's read found.
inline bool IsSwappedFolderError(int error) {
  return error == ENOTDIR || error == ELOOP || error == ESTALE;
}

// The POSIX implementation, shared by the whole program.
FileSystem& RealFileSystem();

}  // namespace velmora
