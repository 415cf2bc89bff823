#pragma once
// The file system as the listing core sees it: reading one folder and the
// facts of one file. Every call returns 0 or an errno value; none throws.
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

enum class EntryKind : std::uint8_t {
  kFile,        // a regular file, or a symbolic link to one
  kFolder,      // a real folder
  kFolderLink,  // a symbolic link to a folder: shown, never entered by a walk
  kOther,       // FIFO, socket, device, dangling link: never listed
};

struct FolderEntry {
  std::string name;  // the file system's bytes
  EntryKind kind;
};

struct FileStat {
  std::int64_t modified_sec = 0;  // seconds since the epoch, whole seconds
  std::int64_t size = 0;
  bool has_birth = false;  // false where the file system keeps no birth time
  std::int64_t birth_sec = 0;
  // Device and inode of the file (after a link): a copy checks that the
  // file it opens is the one the walk saw. Zero where unknown.
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads every entry of the folder (hidden ones too; "." and ".." never).
  // A read that fails part way fails as a whole: a half-read folder would
  // silently lose files.
  virtual int ReadFolder(const std::string& path,
                         std::vector<FolderEntry>& entries) = 0;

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

  // ReadFolder for a walk, which reads a folder's file facts right after
  // reading the folder and then goes down into its subfolders: the file
  // system may keep the folder open until ReleaseFolders, so that StatFileIn
  // of a name in it and the reading of its subfolders look up only the name
  // instead of the whole path again. A file system that keeps nothing open
  // just reads.
  virtual int ReadAndHoldFolder(const std::string& path, std::vector<FolderEntry>& entries) {
    return ReadFolder(path, entries);
  }
  virtual void ReleaseFolders() {}

  // True when path names a real folder (not a link to one).
  virtual bool IsRealFolder(const std::string& path) = 0;

  // Creates one folder (mode 0777 less the umask).
  virtual int MakeFolder(const std::string& path) = 0;

  // True when a file of more than 0 bytes lies in the folder or any real
  // folder below it; links are not followed. Stops at the first such file.
  virtual bool FolderHoldsData(const std::string& path) = 0;
};

// The POSIX implementation, shared by the whole program.
FileSystem& RealFileSystem();

}  // namespace velmora
