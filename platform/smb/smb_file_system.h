#pragma once
// The file system of SMB shares, read through the SMB client library: the
// paths it takes are share addresses (platform/smb/share_address.h) and
// the folders, files and facts below them. Once a share is signed in to,
// its folders are read by share readers (share_readers.h): processes of
// their own, each with its own connection to the server, so that a walk's
// readers wait for the network side by side. Everything else goes through
// the library here, one call at a time. A folder's read brings every
// entry's facts with it; they are kept a short while, so that the walk's
// stat of each listed file costs no further round trip.
//
// Signing in: a Kerberos ticket the user holds is used first; then the
// user's own client configuration (~/.smb/smb.conf) and the credentials
// given (as smbclient's --authentication-file holds them); when the server
// refuses those, the password prompt is asked, at most kMaxPrompts times.
// The password lives in memory only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/smb/share_errors.h"

namespace velmora {

struct ShareCredentials {
  std::string user;  // empty: the client's default (the login name)
  std::string password;
  std::string domain;
};

// Reads a credentials file of "name = value" lines (username, password,
// domain); false with errno set when it cannot be read. A user written
// DOMAIN\user gives both.
int ReadCredentialsFile(const std::string& path, ShareCredentials& out);

struct SmbOptions {
  std::optional<ShareCredentials> credentials;
  // Asked for a password when the server refuses the sign-in: the share's
  // name ("server/share") and the user; nullopt when the user gives up.
  std::function<std::optional<std::string>(const std::string& share, const std::string& user)>
      prompt;
  // How long a request may wait for the server's answer.
  int timeout_ms = 20000;
  // How long a share reader may stay idle before it ends, and its
  // connection with it.
  int reader_idle_ms = 60000;
  // The share reader program (share_readers.h); empty: the one that comes
  // with this program. Where none can run, the folders are read here, one
  // request at a time.
  std::string reader_program;
};

class SmbFileSystem : public FileSystem {
 public:
  static constexpr int kMaxPrompts = 3;
  // How many folders it reads side by side at most.
  static constexpr unsigned kReaders = 16;

  explicit SmbFileSystem(SmbOptions options = {});
  ~SmbFileSystem() override;
  SmbFileSystem(const SmbFileSystem&) = delete;
  SmbFileSystem& operator=(const SmbFileSystem&) = delete;

  int ReadFolder(const std::string& path, std::vector<FolderEntry>& entries) override;
  int StatFile(const std::string& path, FileStat& stat) override;
  SysError OpenHeld(const std::string& path, HeldFolder& out) override;
  SysError OpenHeldSubfolder(const HeldFolder& parent, const std::string& name, const FolderId& id,
                             HeldFolder& out) override;
  SysError ReadHeld(const HeldFolder& folder, std::vector<FolderEntry>& entries) override;
  bool IsRealFolder(const std::string& path) override;
  int MakeFolder(const std::string& path) override;
  bool FolderHoldsData(const std::string& path) override;
  void AbandonWaits() override;
  unsigned ReadersFor(const std::string&) override { return kReaders; }

  // The whole file at path, read into bytes.
  int ReadFile(const std::string& path, std::string& bytes);
  // Reads the regular file at path from its start, handing each piece to
  // sink (which returns 0 or an errno that ends the read); facts, when
  // given, are the file's as it was opened.
  int ReadFileTo(const std::string& path, const std::function<int(std::string_view)>& sink,
                 FileStat* facts = nullptr);
  // Writes the file at path from what source gives (the bytes put into
  // the buffer, 0 at the end, or -errno): into a temporary name beside it,
  // renamed over path only when all is written, then given mtime_sec
  // (when not negative).
  int WriteFileFrom(const std::string& path,
                    const std::function<long(char* buffer, std::size_t size)>& source,
                    std::int64_t mtime_sec);
  // WriteFileFrom of bytes.
  int WriteFile(const std::string& path, const std::string& bytes, std::int64_t mtime_sec);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora
