#include "smb/smb_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace velmora::testing {
namespace {

// A port the kernel gives for the asking on the loopback address: free now,
// and very likely still free a moment later.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool Answers(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// The processes of session sid, read from /proc; zombies only when asked
// for (they hold nothing, but are to be reaped).
std::vector<int> SessionProcesses(int sid, bool zombies = false) {
  std::vector<int> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return pids;
  while (dirent* entry = readdir(proc)) {
    int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid pgrp session ...: comm may hold blanks.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string state;
    int ppid = 0, pgrp = 0, session = 0;
    rest >> state >> ppid >> pgrp >> session;
    if (session == sid && (state == "Z") == zombies) pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

SmbServer::SmbServer() {
  // The server's processes that outlive their parent come to this process,
  // which reaps them when it stops the server.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::string root = tree_.root();
  for (const char* folder : {"private", "lock", "state", "cache", "run", "ncalrpc", "log", "files",
                             "closed", "home/.smb"})
    tree_.MakeFolder(folder);
  client_home_ = tree_.Path("home");
  // The client side: the machine's own smb.conf is never read.
  Write(client_home_ + "/.smb/smb.conf", "[global]\n  client min protocol = SMB2\n");
  // Not root, so that the server's file permissions hold for the user.
  std::string uid = std::to_string(getuid() == 0 ? kUid : getuid());
  std::string gid = std::to_string(getuid() == 0 ? kUid : getgid());
  Write(tree_.Path("passwd"),
        "root:x:0:0:root:/root:/bin/sh\n"
        "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n" +
            std::string(kUser) + ":x:" + uid + ":" + gid + ":test:" + root + ":/bin/false\n");
  Write(tree_.Path("group"),
        "root:x:0:\nnogroup:x:65534:\n" + std::string(kUser) + ":x:" + gid + ":\n");
  const std::vector<std::pair<std::string, std::string>> env = {
      {"LD_PRELOAD", "libnss_wrapper.so"},
      {"NSS_WRAPPER_PASSWD", tree_.Path("passwd")},
      {"NSS_WRAPPER_GROUP", tree_.Path("group")},
  };
  for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
    port_ = FreePort();
    std::string conf =
        "[global]\n"
        "  netbios name = VELMORATEST\n"
        "  workgroup = WORKGROUP\n"
        "  server role = standalone server\n"
        "  interfaces = 127.0.0.1\n"
        "  bind interfaces only = yes\n"
        "  smb ports = " +
        std::to_string(port_) +
        "\n"
        "  disable netbios = yes\n"
        "  unix charset = UTF-8\n";
    conf += "  private dir = " + tree_.Path("private") + "\n" +
            "  lock directory = " + tree_.Path("lock") + "\n" +
            "  state directory = " + tree_.Path("state") + "\n" +
            "  cache directory = " + tree_.Path("cache") + "\n" +
            "  ncalrpc dir = " + tree_.Path("ncalrpc") + "\n";
    conf += "  pid directory = " + tree_.Path("run") + "\n" +
            "  binddns dir = " + tree_.Path("private") + "\n" +
            "  log file = " + tree_.Path("log/smbd.log") + "\n" +
            "  passdb backend = tdbsam:" + tree_.Path("private/passdb.tdb") + "\n" +
            "  load printers = no\n"
            "  printcap name = /dev/null\n"
            "  disable spoolss = yes\n"
            "  map to guest = never\n"
            "  usershare path =\n"
            "[files]\n"
            "  path = " +
            SharePath() +
            "\n"
            "  read only = no\n"
            "  valid users = " +
            kUser +
            "\n"
            "[closed]\n"
            "  path = " +
            tree_.Path("closed") +
            "\n"
            "  valid users = nobody\n";
    Write(tree_.Path("smb.conf"), conf);
    if (attempt == 0) {
      int in[2];
      if (pipe2(in, O_CLOEXEC) != 0) break;
      pid_t pid = fork();
      if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::string conf_path = tree_.Path("smb.conf");
        execlp("pdbedit", "pdbedit", "-s", conf_path.c_str(), "-a", "-u", kUser, "-t",
               static_cast<char*>(nullptr));
        _exit(127);
      }
      std::string twice = std::string(kPassword) + "\n" + kPassword + "\n";
      ssize_t written = write(in[1], twice.data(), twice.size());
      close(in[0]);
      close(in[1]);
      int status = 0;
      waitpid(pid, &status, 0);
      if (written < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        problem_ = "pdbedit could not add the test user";
        return;
      }
    }
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      // A test that dies takes the listener with it, even a paused one (a
      // stopped process takes no other signal); Watch ends the rest.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      int log = open(tree_.Path("log/out.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      std::string conf_path = tree_.Path("smb.conf");
      execlp("smbd", "smbd", "--foreground", "--no-process-group", "--debug-stdout", "-s",
             conf_path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    pid_ = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Answers(port_)) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
        Stop();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The share's user reaches its folder through the test's folder.
  if (getuid() == 0 &&
      (chown(SharePath().c_str(), kUid, kUid) != 0 || chmod(tree_.root().c_str(), 0755) != 0 ||
       chmod(tree_.Path("private").c_str(), 0700) != 0))
    problem_ = "the share's folder cannot be given to its user";
  if (pid_ <= 0) problem_ = "smbd did not start; its log: " + ReadBytes(tree_.Path("log/out.txt"));
  if (pid_ > 0) Watch();
}

// A process of its own that waits on a pipe only this test holds open:
// when the test dies (a crash, a timeout's kill) the pipe closes, and it
// ends every process of the server's group, stopped ones too, which the
// listener's death signal alone would leave behind.
void SmbServer::Watch() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  pid_t group = pid_;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[0], STDIN_FILENO);
    // Nothing else of the test's is held here, another server's pipe
    // least of all.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    char byte;
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
    kill(-group, SIGKILL);
    _exit(0);
  }
  close(ends[0]);
  if (pid < 0) {
    close(ends[1]);
    return;
  }
  watchdog_ = pid;
  watchdog_pipe_ = ends[1];
}

SmbServer::~SmbServer() { Stop(); }

std::string SmbServer::SharePath(const std::string& relative) const {
  return tree_.Path(relative.empty() ? "files" : "files/" + relative);
}

std::string SmbServer::Address(const std::string& relative) const {
  std::string address = "smb://127.0.0.1:" + std::to_string(port_) + "/files";
  if (!relative.empty()) address += "/" + relative;
  return address;
}

std::string SmbServer::WriteCredentials(const std::string& password) const {
  std::string path = tree_.Path("home/credentials");
  Write(path,
        "username = " + std::string(kUser) + "\npassword = " + password + "\ndomain = WORKGROUP\n");
  chmod(path.c_str(), 0600);
  return path;
}

void SmbServer::Pause() {
  for (int pid : SessionProcesses(pid_)) kill(pid, SIGSTOP);
}

void SmbServer::Resume() {
  for (int pid : SessionProcesses(pid_)) kill(pid, SIGCONT);
}

void SmbServer::DropConnections() {
  // The listener is the session's leader; each connection is served by a
  // child of it that is named smbd too.
  for (int pid : SessionProcesses(pid_)) {
    if (pid == pid_) continue;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "smbd") kill(pid, SIGKILL);
  }
}

int SmbServer::ProcessCount() const {
  return pid_ > 0 ? static_cast<int>(SessionProcesses(pid_).size()) : 0;
}

void SmbServer::Stop() {
  if (watchdog_ > 0) {
    kill(watchdog_, SIGKILL);
    waitpid(watchdog_, nullptr, 0);
    close(watchdog_pipe_);
    watchdog_ = watchdog_pipe_ = -1;
  }
  if (pid_ <= 0) return;
  for (int pid : SessionProcesses(pid_)) {
    kill(pid, SIGCONT);
    kill(pid, SIGTERM);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // What did not end by then is ended for good.
  for (;;) {
    std::vector<int> left = SessionProcesses(pid_);
    if (left.empty()) break;
    for (int pid : left) kill(pid, SIGKILL);
    waitpid(pid_, &status, WNOHANG);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  waitpid(pid_, &status, 0);
  for (int zombie : SessionProcesses(pid_, true)) waitpid(zombie, &status, WNOHANG);
  pid_ = -1;
}

}  // namespace velmora::testing
