#pragma once
// The local files of the page viewer, opened by the program rather than by
// the browser engine, so that what a page shows and what the desktop is
// handed is judged on the file that was opened:
//  - every folder is opened relative to its open parent and the file itself
//    without following a symbolic link;
//  - only a regular file is ever opened, and its type is known before it is
//    (a FIFO would block the opener, a device may read for ever or act on
//    being opened);
//  - what a page loads besides itself lies in the page's folder or below
//    and is readable by the page file's owner, so a page shows nothing its
//    writer could not read themselves.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/unique_fd.h"

namespace velmora {

struct ViewerFile {
  UniqueFd fd;        // read only; valid when error is 0
  struct stat st {};  // of fd
  std::string path;   // absolute, without symbolic links
  int error = 0;      // errno; EACCES where a rule above refused the file
};

// A page or a document the user asked for, at path (absolute): its symbolic
// links are resolved as the user's own programs would resolve them, then it
// is opened as above.
ViewerFile OpenShownFile(const std::string& path);

// What the page at page (absolute, as its address names it) loads from
// resource (absolute): a regular file in the page's folder or below, with
// no symbolic link below that folder, that the owner of the page file may
// read (every folder on the way searched, the file read).
ViewerFile OpenPageResource(const std::string& page, const std::string& resource);

// True when someone other than the runner and root could change what
// file.path holds after it was judged: the file is theirs or writable by
// others, or a folder on its way is theirs or lets others rename entries
// in it.
bool OthersCanChange(const ViewerFile& file);

// A copy of file's bytes that only the runner can reach and that nobody
// writes to any more (read only, in a fresh 0700 folder of the runner's,
// under the runtime folder), keeping the file's name so that the desktop
// picks the same program. On failure error holds errno and path the place
// that failed.
ViewerFile PrivateCopy(const ViewerFile& file);

// Whether a user uid may read (want 4) or search (want 1) what st
// describes, by its mode bits and uid's groups.
bool UserMay(uid_t uid, const struct stat& st, int want);

}  // namespace velmora
