/*
 * Sets up awkward conditions for tests with Linux system calls: a child process without root
 * rights, a size-capped tmpfs, inotify and fanotify watches, command lines wrapped in limiting
 * tools, and folder chains handled one descriptor at a time. SmallDisk and ReadTrap record a setup
 * failure as text, so a test asks ok() before relying on them. The classes hold kernel resources
 * from constructor to destructor, and ReadTrap also runs a thread that answers blocked readers
 * until its destructor stops it.
 */
#include "faults/fault_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/run_program.h"

namespace velmora::testing {
namespace {

bool IsRoot() { return geteuid() == 0; }

// A write may take only part of the text, so each round resumes at done. An error other than an
// interrupt ends the loop with the rest unsent.
void WriteAllTo(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// On a pipe the end comes only when no write end is left open, so the caller must close its own
// first.
std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[1 << 14];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

unsigned NobodyUid() {
  passwd* pw = getpwnam("nobody");
  return pw != nullptr ? pw->pw_uid : 65534;
}

unsigned NobodyGid() {
  group* gr = getgrnam("nogroup");
  return gr != nullptr ? gr->gr_gid : 65534;
}

std::string RunAsNobody(const std::function<std::string()>& body) {
  unsigned uid = NobodyUid(), gid = NobodyGid();
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return "!pipe";
  pid_t pid = fork();
  if (pid < 0) return "!fork";
  if (pid == 0) {
    close(pipe_fds[0]);
    std::string result;
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. Setting the real, effective and saved ids together leaves no way back to root.
    if (IsRoot() && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                     setresuid(uid, uid, uid) != 0)) {
      result = "!cannot become nobody: " + std::string(std::strerror(errno));
    } else {
      // An exception leaving here would unwind into the child's copy of the test runner.
      try {
        result = body();
      } catch (...) {
        result = "!the body threw";
      }
    }
    WriteAllTo(pipe_fds[1], result);
    // Skips exit handlers and the flushing of stdio buffers copied from the parent, which would
    // otherwise print twice.
    _exit(0);
  }
  close(pipe_fds[1]);
  // Read before waiting: a child whose result overfills the pipe blocks in write until someone
  // reads, so waiting first would hang both.
  std::string result = ReadAllFrom(pipe_fds[0]);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "!the child ended abnormally (status " + std::to_string(status) + ")";
  return result;
}

void GiveToNobody(const std::string& path) {
  if (!IsRoot()) return;
  // FTW_PHYS reports links instead of following them, and lchown changes the link itself.
  // Returning 0 keeps the walk going after a failed entry.
  nftw(
      path.c_str(),
      [](const char* entry, const struct stat*, int, FTW*) {
        EXPECT_EQ(lchown(entry, NobodyUid(), NobodyGid()), 0)
            << entry << ": " << std::strerror(errno);
        return 0;
      },
      64, FTW_PHYS);
}

SmallDisk::SmallDisk(const std::string& mount_point, const char* size) : path_(mount_point) {
  if (mkdir(path_.c_str(), 0755) != 0 && errno != EEXIST) {
    error_ = std::strerror(errno);
    return;
  }
  // The default gives "size=64k,mode=0755": other users may enter and read the top folder but not
  // write to it.
  std::string options = std::string("size=") + size + ",mode=0755";
  if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    error_ = "mount -t tmpfs: " + std::string(std::strerror(errno));
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // A plain unmount fails while something on the disk is still open; MNT_DETACH then takes it out
  // of the tree at once, so the rmdir can follow.
  if (mounted_ && umount2(path_.c_str(), 0) != 0) umount2(path_.c_str(), MNT_DETACH);
  rmdir(path_.c_str());
}

void SmallDisk::Fill() const {
  std::string filler = path_ + "/filler";
  int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char block[512] = {};
  for (;;) {
    ssize_t n = write(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  close(fd);
}

OpenWatch::OpenWatch(const std::vector<std::string>& paths) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  for (const std::string& path : paths) {
    int wd = inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_DONT_FOLLOW);
    if (wd >= 0) watches_.push_back({wd, path});
  }
}

OpenWatch::~OpenWatch() {
  if (fd_ >= 0) close(fd_);
}

// Reading takes events off the queue, so a second call reports only what was opened after the
// first. The non-blocking descriptor ends the loop when the queue is empty.
std::vector<std::string> OpenWatch::Opened() {
  std::vector<std::string> opened;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (char* p = buffer; p < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      if (event->mask & IN_OPEN) {
        // Two paths to the same inode share one watch descriptor, so one event can add both; the
        // find keeps each path to a single entry.
        for (const auto& [wd, path] : watches_)
          if (wd == event->wd && std::find(opened.begin(), opened.end(), path) == opened.end())
            opened.push_back(path);
      }
      p += sizeof(inotify_event) + event->len;
    }
  }
  return opened;
}

ReadTrap::ReadTrap(const std::string& path, std::function<void()> change)
    : change_(std::move(change)) {
  // Permission events need a class above the plain notification one. The second argument sets the
  // flags of the descriptors that arrive with events.
  fan_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
  if (fan_ < 0) {
    error_ = std::string("no fanotify here: ") + std::strerror(errno);
    return;
  }
  if (fanotify_mark(fan_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, path.c_str()) != 0 ||
      pipe2(stop_, O_CLOEXEC) != 0) {
    error_ = std::string("no read permission events here: ") + std::strerror(errno);
    close(fan_);
    // Makes ok() false and keeps the destructor from closing the descriptor again.
    fan_ = -1;
    return;
  }
  thread_ = std::thread([this] { Serve(); });
}

ReadTrap::~ReadTrap() {
  if (thread_.joinable()) {
    // The poll in Serve has no timeout, so this byte is what wakes it.
    char stop = 1;
    (void)!write(stop_[1], &stop, 1);
    thread_.join();
  }
  // Closing the group lets any read still waiting go on.
  if (fan_ >= 0) close(fan_);
  for (int fd : stop_)
    if (fd >= 0) close(fd);
}

void ReadTrap::Serve() {
  alignas(fanotify_event_metadata) char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{fan_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    ssize_t got = read(fan_, buffer, sizeof buffer);
    if (got <= 0) continue;
    auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
    for (; FAN_EVENT_OK(event, got); event = FAN_EVENT_NEXT(event, got)) {
      if ((event->mask & FAN_ACCESS_PERM) != 0 && !sprung_.load()) {
        // The reader stays blocked until the answer below, so the change lands before its read.
        // change_ must not read the marked file itself: that read would wait for this very thread.
        // The flag follows the call, so Sprung() means the change is complete.
        change_();
        sprung_ = true;
      }
      // Later reads need an answer too, or their readers would hang. The event's descriptor
      // belongs to this process and must be closed.
      if (event->fd >= 0) {
        fanotify_response allow{event->fd, FAN_ALLOW};
        (void)!write(fan_, &allow, sizeof allow);
        close(event->fd);
      }
    }
  }
}

CliRun RunVelmoraCli(const CliCall& call) {
  ProgramCall program;
  program.cwd = call.cwd;
  program.stdout_path = call.stdout_path;
  if (!call.home.empty()) {
    program.env = {{"HOME", call.home},
                   {"XDG_DATA_HOME", call.home + "/data"},
                   {"XDG_CONFIG_HOME", call.home + "/config"}};
  }
  if (call.as_nobody && IsRoot())
    program.argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  // Wrappers go outermost first: with as_nobody as root and a limit of 32, setpriv starts "prlimit
  // --nofile=32:32 --", which starts the program. Soft and hard limits are equal, so an ordinary
  // user cannot raise it again.
  if (call.max_open_files > 0) {
    std::string limit = std::to_string(call.max_open_files);
    program.argv.insert(program.argv.end(), {"prlimit", "--nofile=" + limit + ":" + limit, "--"});
  }
  program.argv.push_back(VELMORA_CLI);
  program.argv.insert(program.argv.end(), call.args.begin(), call.args.end());
  ProgramRun run = RunProgram(program);
  return CliRun{run.status, run.out, run.err};
}

// Working from the open parent keeps each path one name long, whatever the depth, and the parent
// is closed once its child is open. A failure stops the chain early, so compare the result with
// levels.
int MakeDeepChain(const std::string& root, int levels, bool side_folders) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int made = 0;
  while (fd >= 0 && made < levels) {
    if (mkdirat(fd, "d", 0755) != 0) break;
    if (side_folders && mkdirat(fd, "e", 0755) != 0) break;
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    if (fd < 0) break;
    int file = openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file >= 0) close(file);
    ++made;
  }
  if (fd >= 0) close(fd);
  return made;
}

void RemoveDeepChain(const std::string& root) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  int depth = 0;
  for (;;) {
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) break;
    close(fd);
    fd = next;
    ++depth;
  }
  // With depth 3, fd starts in the third "d"; each round empties the current folder, then removes
  // it from its parent. After three rounds fd is root, which stays.
  while (depth-- > 0) {
    unlinkat(fd, "f", 0);
    int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    if (parent < 0) return;
    unlinkat(parent, "d", AT_REMOVEDIR);
    unlinkat(parent, "e", AT_REMOVEDIR);
    fd = parent;
  }
  close(fd);
}

// A folder that cannot be opened gives an empty list, just like an empty one.
std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void StartSession(Session& session, const std::string& folder) {
  session.today = [] { return kToday; };
  session.view.SetStrFilterText("*.*");
  session.view.SetDir1Folder(folder);
}

}  // namespace velmora::testing
