#pragma once
// The one way the program writes a file: a page, a list, the settings, a
// copy or a workbook. Nothing else in the program creates or replaces an
// output file.
//
// Where the bytes go, decided once when the output is opened:
//  - "-", "/dev/stdout" and "/dev/stderr": the program's own descriptor 1
//    or 2, written as it stands (a log it appends to is not truncated);
//    /dev/fd/N and /proc/self/fd/N likewise descriptor N.
//  - An existing device or FIFO: opened for writing as it stands, never
//    replaced (a rename over /dev/null would remove the system's).
//  - Otherwise a regular file, written whole or not at all: the bytes go
//    into a new temporary file in the final file's folder; Commit syncs it
//    to disk and renames it over the final name. A failure, an abandoned
//    output or an interrupting signal (SIGINT, SIGTERM, SIGHUP) removes the
//    temporary and leaves the previous file as it was.
//
// Finding the final file: the path is walked one name at a time from "/"
// (or the working folder), each folder opened relative to the one before
// with O_NOFOLLOW; no path is resolved by text and then trusted. A symbolic
// link is followed one readlink hop at a time, and only where the kernel's
// protected_symlinks guard would follow it: in a sticky world-writable
// folder (/tmp) only a link owned by the user who runs the program or by
// the folder's owner. In such a folder an existing file or FIFO owned by
// someone else is refused as well (the kernel's protected_regular and
// protected_fifos rules). Refusals come back as EACCES naming the link or
// the file, with Refusal::kForeignLink or kForeignFile.
//
// The temporary: ".velmora-tmp." and random letters, created with O_EXCL
// and O_NOFOLLOW relative to the open folder (never a guessable name, never
// through a link), held under an open-file-description lock (F_OFD_SETLK)
// while it is written. Opening the first output in a folder removes the
// temporaries of this naming there that a run killed without a chance to
// clean up left behind: only those owned by the same user, older than a
// minute, and that no process holds locked.
//
// The replaced file keeps its permission bits (never the set-user-ID,
// set-group-ID and sticky bits) and, where the program may set them, its
// owner and group; where the group cannot be kept, the file's new group
// gets no more than other users. A new file gets 0666 less the umask, read
// once when the program starts; the umask itself is never changed.
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/interrupt_cleanup.h"
#include "platform/sys_error.h"
#include "platform/unique_fd.h"

namespace velmora {

struct OutputOptions {
  // The copy's way: the final name is always replaced by a new file, never
  // written through (a link there is replaced, not followed; a device or
  // FIFO there is replaced too), and the file gets create_mode.
  bool replace_final = false;
  // When set, the file's permission bits (special bits dropped) instead of
  // the replaced file's bits or 0666 less the umask; owner and group are
  // then the runner's.
  std::optional<mode_t> create_mode;
  // Also sync the folder after the rename, so that the new name itself
  // survives a power loss (the settings file and copies).
  bool sync_folder = false;
};

// The umask the program started with.
mode_t StartupUmask();

// The temporaries' naming, for tests and tools.
inline constexpr std::string_view kTempPrefix = ".velmora-tmp.";

class OutputFile {
 public:
  enum class Kind {
    kReplace,  // a temporary renamed over the final name by Commit
    kNode,     // a device or FIFO written as it stands
    kStream,   // the program's standard output or error
  };

  // Opens the output that path names (see above). On failure out is empty
  // and the error names the path (or the refused link).
  static SysError Open(const std::string& path, const OutputOptions& options,
                       std::unique_ptr<OutputFile>& out);
  // The same for the name in an open folder (a copy into its destination).
  // folder must stay open until the output is committed or dropped.
  static SysError OpenIn(int folder, const std::string& name, const std::string& display_path,
                         const OutputOptions& options, std::unique_ptr<OutputFile>& out);
  // A folder found by the same rules as the final file's folders: links
  // followed only where the rule allows, the result opened O_PATH.
  static SysError OpenFolder(const std::string& path, UniqueFd& folder);

  // Drops the output when not committed: the temporary is removed, the
  // previous file stays.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes all the bytes (short writes and EINTR retried). The first
  // failure is kept: later writes do nothing and Commit reports it.
  SysError Write(std::string_view bytes);
  // Appends the rest of the open file in from its current offset (a
  // workbook that a library wrote elsewhere).
  SysError WriteFrom(int in);
  // kReplace: syncs the temporary, renames it over the final name, then
  // (sync_folder) syncs the folder. kNode: closes it. kStream: nothing more.
  // After a failure the temporary is gone and the previous file stays.
  SysError Commit();

  Kind kind() const { return kind_; }
  // The descriptor written to: the temporary, the device, or 1 or 2.
  int fd() const { return fd_.Valid() ? fd_.Get() : stream_fd_; }
  // A path that opens the very file being written, whatever happens to the
  // names around it (/proc/self/fd/N): for a library that insists on a file
  // name. Empty unless kind() is kReplace. A library opening it with "w"
  // truncates the temporary, which is what it expects.
  std::string FdPath() const;
  // The path as the caller named it, for messages.
  const std::string& display_path() const { return display_path_; }
  // Folder and name of the temporary (kReplace), for tests.
  int folder_fd() const { return folder_; }
  const std::string& temp_name() const { return temp_name_; }

 private:
  OutputFile() = default;
  void Abandon();

  Kind kind_ = Kind::kReplace;
  OutputOptions options_;
  std::string display_path_;
  UniqueFd own_folder_;  // held when Open walked to the folder itself
  int folder_ = -1;      // the folder of the final name (own_folder_ or the caller's)
  std::string name_;     // final name in folder_
  std::string temp_name_;
  UniqueFd fd_;
  int stream_fd_ = -1;
  SysError error_;
  InterruptCleanup cleanup_;
  bool done_ = false;
};

}  // namespace velmora
