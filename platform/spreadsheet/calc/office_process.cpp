/*
 * Starts an office as leader of a new session, so that its process id is also the id of its
 * process group, and then waits for, inspects or kills that group by this id. Membership is read
 * afresh from /proc in each check, because helper processes come and go and are not children of
 * this program. Socket paths come from the open descriptors of live members, so they must be
 * collected before the group ends; the files are removed afterwards, once nothing listens on them.
 */
#include "platform/spreadsheet/calc/office_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace velmora::calc {

namespace {

// The office's program as root runs it: a bare name is looked up in the
// system's own folders only, never in a PATH that another user may have
// handed down (sudo -E), so root never runs someone else's "soffice".
std::string ProgramForRoot(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  for (const char* folder : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
    std::string candidate = folder + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // With no match the result is still a full path, so the spawn fails with an error instead of
  // falling back to a PATH search.
  return "/usr/bin/" + program;
}

}  // namespace

int SpawnOffice(const std::string& given_program, const std::vector<std::string>& args,
                const std::string& log_path, int& pid, const std::vector<std::string>& extra_env) {
  const bool as_root = geteuid() == 0;
  const std::string program = as_root ? ProgramForRoot(given_program) : given_program;
  // The pointers lead into program and args, which must stay unchanged until the spawn has
  // returned.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  const char* log = log_path.empty() ? "/dev/null" : log_path.c_str();

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The child carries these actions out in the order they are added: descriptor 2 copies 1 only
  // after 1 is the log, and closing from 3 upwards comes last.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log, O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // An exec keeps blocked and ignored signals, so without the empty mask and the defaults the
  // office would inherit, say, an ignored SIGPIPE from this program.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    for (const std::string& extra : extra_env) {
      // The length includes the '=', so "TMP=/a" compares 4 characters and does not replace
      // "TMPDIR=/b". Without a '=', npos + 1 wraps to 0 and the entry replaces nothing.
      std::size_t name = extra.find('=') + 1;
      if (name > 0 && std::strncmp(*entry, extra.c_str(), name) == 0) replaced = true;
    }
    if (!replaced) env.push_back(*entry);
  }
  for (const std::string& extra : extra_env) env.push_back(const_cast<char*>(extra.c_str()));
  env.push_back(nullptr);

  pid_t child = -1;
  // Both calls return the error number itself rather than setting errno; only posix_spawnp
  // searches PATH.
  int error = as_root
                  ? posix_spawn(&child, program.c_str(), &actions, &attr, argv.data(), env.data())
                  : posix_spawnp(&child, program.c_str(), &actions, &attr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (error != 0) return error;
  pid = child;
  return 0;
}

bool ProcessEnded(int pid, int& exit_code) {
  int status = 0;
  pid_t got = waitpid(pid, &status, WNOHANG);
  if (got == pid) {
    // An exit with 3 gives 3; a death by SIGKILL (9) gives 137.
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  if (got == 0) return false;
  // A child reaped by an earlier call also lands here. Failure with EPERM means the process exists
  // under another user, so only ESRCH counts as ended.
  exit_code = -1;
  // Not a child of this program: it is there as long as it can be signalled.
  return kill(pid, 0) != 0 && errno == ESRCH;
}

namespace {

// The live processes of a process group (zombies left out: an orphan's
// zombie waits for whoever adopted it, which may never reap it).
std::vector<int> LiveMembers(int pgid) {
  std::vector<int> members;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return members;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::string path = std::string("/proc/") + entry->d_name + "/stat";
    std::FILE* file = std::fopen(path.c_str(), "re");
    // The process may have ended since the folder was read.
    if (file == nullptr) continue;
    char line[1024];
    size_t got = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[got] = '\0';
    // "pid (comm) state ppid pgrp ...": comm may hold blanks and brackets.
    const char* close = std::strrchr(line, ')');
    if (close == nullptr) continue;
    char state = 0;
    long ppid = 0;
    long pgrp = 0;
    // Scanning starts after the last bracket: "42 (a) b) S 1 40" yields state S, parent 1 and
    // group 40.
    if (std::sscanf(close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp == pgid && state != 'Z' && state != 'X') members.push_back(std::atoi(entry->d_name));
  }
  closedir(proc);
  return members;
}

bool GroupEnded(int pid) {
  int exit_code = 0;
  ProcessEnded(pid, exit_code);  // reaps the leader when it is ours
  // ESRCH settles it cheaply when the group is empty. Zombies still count as members for kill, so
  // otherwise the scan of /proc decides.
  if (kill(-pid, 0) != 0 && errno == ESRCH) return true;
  return LiveMembers(pid).empty();
}

}  // namespace

bool WaitForGroupEnd(int pid, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!GroupEnded(pid)) {
    // The group is checked before the clock, so even a timeout of zero gets one true answer when
    // it has already ended.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<std::string> GroupSocketPaths(int pid) {
  std::vector<std::string> inodes;
  std::vector<int> members = LiveMembers(pid);
  for (int member : members) {
    std::string fds = "/proc/" + std::to_string(member) + "/fd";
    DIR* folder = opendir(fds.c_str());
    if (folder == nullptr) continue;
    while (dirent* entry = readdir(folder)) {
      char target[64];
      std::string link = fds + "/" + entry->d_name;
      // readlink adds no terminator, hence the byte held back for it.
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      // "socket:[12345]"
      if (std::strncmp(target, "socket:[", 8) == 0)
        inodes.emplace_back(target + 8, std::strlen(target + 8) - 1);
    }
    closedir(folder);
  }
  std::vector<std::string> paths;
  std::FILE* table = std::fopen("/proc/net/unix", "re");
  if (table == nullptr) return paths;
  char line[4096];
  while (std::fgets(line, sizeof line, table) != nullptr) {
    // "Num RefCount Protocol Flags Type St Inode Path"
    char inode[32];
    char path[4096];
    // An unbound socket has no path and yields only one field. The heading line and abstract
    // names, which start with '@', fall to the test for '/' below.
    if (std::sscanf(line, "%*s %*s %*s %*s %*s %*s %31s %4095s", inode, path) != 2) continue;
    if (path[0] != '/') continue;
    for (const std::string& held : inodes) {
      // Members that share an inherited socket each contribute its inode, so a path can occur
      // twice; RemoveDeadSockets skips the repeat because lstat fails once the file is gone.
      if (held == inode) paths.emplace_back(path);
    }
  }
  std::fclose(table);
  return paths;
}

void RemoveDeadSockets(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != geteuid())
      continue;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit together with its terminating null.
    if (path.size() >= sizeof address.sun_path) continue;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) continue;
    // Only a refused connection shows a socket file without a listener; after any other error,
    // such as a lack of permission, the file stays.
    bool dead = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                errno == ECONNREFUSED;
    close(probe);
    if (dead) unlink(path.c_str());
  }
}

void KillGroup(int pid) {
  // The office proper first, so that the launcher that leads the group
  // still reaps it; killed together, the office's zombie would go to a
  // parent that may never reap it.
  for (int member : LiveMembers(pid)) {
    if (member != pid) kill(member, SIGKILL);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    std::vector<int> members = LiveMembers(pid);
    // The leader alone, or nobody, means the others have been reaped or are zombies; after two
    // seconds the group is killed regardless.
    if (members.empty() || (members.size() == 1 && members[0] == pid)) break;
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Also reaches members that started after the first scan.
  kill(-pid, SIGKILL);
  // Besides waiting, this reaps the leader when it is a child of this program.
  WaitForGroupEnd(pid, std::chrono::seconds(10));
}

std::vector<int> OfficeProcesses(int pid) {
  std::vector<int> members = LiveMembers(pid);
  std::erase(members, pid);
  return members;
}

}  // namespace velmora::calc
