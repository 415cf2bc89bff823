#pragma once
// The batch program's way onto a share: the share file system with the
// credentials file the user named (as smbclient's --authentication-file)
// and, when the server refuses those, the password asked on the terminal
// without echo.
#include <memory>
#include <string>

#include "platform/smb/smb_file_system.h"

namespace velmora {

// The share file system; nullptr with problem set when the credentials file
// cannot be read.
std::unique_ptr<SmbFileSystem> MakeCliShareFileSystem(const std::string& credentials_file,
                                                      std::string& problem);

// Asks for the password of user on share at the controlling terminal,
// without echo; nullopt when there is no terminal or the user gives none
// (end of input).
std::optional<std::string> AskPasswordOnTerminal(const std::string& share, const std::string& user);

}  // namespace velmora
