#pragma once
// The copy tools where the listed tree or the destination folder lies on a
// share: the same rules as the local copies (each file whole or not at all
// through a temporary beside its final name, later namesakes reported as
// replacing earlier ones, no set-ID bits, the modification time kept, a
// saved page with its companion folder, a source that changed or vanished
// while it was read named and not put in place), the share read and written
// through its own file system.
#include <string>

#include "copy/copy_tools.h"
#include "platform/smb/smb_file_system.h"

namespace velmora {

// The copy command after the walk of session's folder (on share when it is
// a share address) into dest (on share when it is one).
CopyReport RunShareCopyCommand(Session& session, AllFileList& list, CopyKind kind,
                               const std::string& dest, SmbFileSystem& share);

}  // namespace velmora
