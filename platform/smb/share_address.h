#pragma once
// The addresses of folders on SMB shares, in the three forms a user writes
// them: smb://server/share/folder, //server/share/folder and
// \\server\share\folder (a port may follow the server: server:445). Every
// path of a walk below such a folder is the folder as the user wrote it
// (with "/" for "\") joined with the names below it, and parses again here.
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct ShareAddress {
  std::string scheme;  // "smb://" or "//", as the user wrote it ("\\" is "//")
  std::string server;  // a host name or address, as written
  int port = 0;        // 0: the client's default
  std::string share;
  std::vector<std::string> names;  // the folders and the file below the share
};

// True when the text is written as a share address (it may still be a
// malformed one).
bool IsShareAddress(std::string_view text);

// Parses an address: "." and ".." are resolved lexically within the share;
// false for a malformed one (no server, no share, a bad port, ".." above the
// share).
bool ParseShareAddress(std::string_view text, ShareAddress& out);

// The address as listings show it: scheme, server[:port], share and names
// joined with "/", no trailing "/".
std::string ShownAddress(const ShareAddress& address);

// The smb:// URL of the address, each name percent-encoded: what the client
// library opens, and what a page links to.
std::string ShareUrl(const ShareAddress& address);

// "server/share" (with the port when one was given): how messages and the
// sign-in prompt name a share.
std::string ShareName(const ShareAddress& address);

}  // namespace velmora
