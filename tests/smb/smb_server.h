#pragma once
// A Samba server of the test's own: smbd started on the loopback address
// with its own configuration, port, user and private folders in a temporary
// folder, in a session of its own, and stopped (every process of it) and
// removed when the object goes. The user exists only for the server: the
// server's name lookups go through a passwd file of its own.
#include <string>

#include "support/temp_tree.h"

namespace velmora::testing {

class SmbServer {
 public:
  // Starts the server; Problem() tells why when it did not start.
  SmbServer();
  ~SmbServer();
  SmbServer(const SmbServer&) = delete;
  SmbServer& operator=(const SmbServer&) = delete;

  bool Running() const { return pid_ > 0; }
  const std::string& Problem() const { return problem_; }

  int port() const { return port_; }
  static constexpr const char* kUser = "velmoratest";
  static constexpr const char* kPassword = "Kiri-9-sasa";
  // The user's uid on the server when the tests run as root (a uid no
  // account of the machine has, known only to the server's passwd file);
  // the share's folder belongs to it.
  static constexpr int kUid = 64917;
  // The local folder behind the share "files" (relative "" for its root);
  // the share "closed" lets no one in.
  std::string SharePath(const std::string& relative = "") const;
  // smb://127.0.0.1:PORT/files[/relative]
  std::string Address(const std::string& relative = "") const;
  // A credentials file as smbclient's --authentication-file takes it.
  std::string WriteCredentials(const std::string& password) const;
  // A home folder whose .smb/smb.conf is the client side's configuration,
  // so that no test reads the machine's own.
  const std::string& ClientHome() const { return client_home_; }

  // Every process of the server stops (SIGSTOP) or goes on (SIGCONT).
  void Pause();
  void Resume();
  // Ends the processes that serve connections; the listener stays.
  void DropConnections();
  // The number of processes of the server still alive.
  int ProcessCount() const;
  // Stops every process of the server and waits until none is left.
  void Stop();

 private:
  TempTree tree_;
  std::string client_home_;
  std::string problem_;
  int port_ = 0;
  int pid_ = -1;
  // Ends every process of the server when the test dies (see Watch).
  int watchdog_ = -1;
  int watchdog_pipe_ = -1;
  void Watch();
};

}  // namespace velmora::testing
