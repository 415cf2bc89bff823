#pragma once
// What the fault tests need to make faults on a real Linux machine: another
// user (root ignores permission bits), a small full disk, a watch that tells
// whether anything opened a file, the batch program run as a user runs it,
// and trees too deep for the ordinary tools to make or remove.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/session.h"
#include "platform/text_file.h"

namespace velmora::testing {

// Runs body in a child process as the user nobody (when the test runs as
// root; otherwise as the user running it, whose permission bits apply
// already) and returns what body returned. A failure to switch users comes
// back as text beginning with "!".
std::string RunAsNobody(const std::function<std::string()>& body);

// The user and group that RunAsNobody switches to.
unsigned NobodyUid();
unsigned NobodyGid();

// Hands a tree (every entry, links themselves) to the user nobody, so that
// its mode bits are the owner's bits for the child of RunAsNobody. Does
// nothing when the test does not run as root.
void GiveToNobody(const std::string& path);

// A small tmpfs mounted on a new folder for one test, unmounted (and the
// folder removed) when it goes out of scope. ok() is false, with the reason
// in error(), where this machine cannot mount one.
class SmallDisk {
 public:
  SmallDisk(const std::string& mount_point, const char* size = "64k");
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool ok() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // Writes a file of zeros until the disk is full.
  void Fill() const;

 private:
  std::string path_;
  std::string error_;
  bool mounted_ = false;
};

// Watches files for being opened (inotify IN_OPEN on each path).
class OpenWatch {
 public:
  explicit OpenWatch(const std::vector<std::string>& paths);
  ~OpenWatch();
  // The watched paths that something opened since the watch began.
  std::vector<std::string> Opened();

 private:
  int fd_ = -1;
  std::vector<std::pair<int, std::string>> watches_;
};

// Runs change on a file the moment something first reads it, before that
// read goes on (a fanotify permission event on the file: the reader waits
// until the change is made), so that a file changes in the middle of a
// reader's work every time, in this process or another. Later reads go on
// untouched. ok() is false, with the reason in error(), where this machine
// gives no such watch (not root, a kernel without permission events).
class ReadTrap {
 public:
  ReadTrap(const std::string& path, std::function<void()> change);
  ~ReadTrap();
  ReadTrap(const ReadTrap&) = delete;
  ReadTrap& operator=(const ReadTrap&) = delete;
  bool ok() const { return fan_ >= 0; }
  const std::string& error() const { return error_; }
  // True once change ran.
  bool Sprung() const { return sprung_.load(); }

 private:
  void Serve();
  int fan_ = -1;
  int stop_[2] = {-1, -1};
  std::function<void()> change_;
  std::atomic<bool> sprung_{false};
  std::string error_;
  std::thread thread_;
};

// The batch program's run: exit status (-1 when it did not exit), standard
// output and standard error.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};
struct CliCall {
  std::vector<std::string> args;
  bool as_nobody = false;     // through setpriv, as the user nobody
  std::string cwd{};          // working folder, when not empty
  std::string stdout_path{};  // when not empty, standard output is appended here (">>")
  std::string home{};         // HOME and the XDG folders live below it
  int max_open_files = 0;     // when not 0, run under this descriptor limit
};
CliRun RunVelmoraCli(const CliCall& call);

// A chain of levels folders named "d", one inside the other, made with
// mkdirat relative to the open parent, with a file named "f" in each and,
// with side_folders, an empty folder "e" beside each "d" (walked after it,
// so that every level is still to be come back to at the bottom).
// Returns the number of levels made.
int MakeDeepChain(const std::string& root, int levels, bool side_folders = false);
// Removes such a chain (and anything in it) without ever using a long path.
void RemoveDeepChain(const std::string& root);

// A text sink that keeps its lines.
class LinesSink : public TextSink {
 public:
  void WriteLine(std::string_view line) override { lines.emplace_back(line); }
  SysError Finish() override { return {}; }
  std::vector<std::string> lines;
};

// The names of a folder's entries ("." and ".." left out), sorted.
std::vector<std::string> FolderNames(const std::string& path);

// A session for the tests: "today" fixed at 2026-01-10, pattern "*.*",
// Dir1 on folder.
void StartSession(Session& session, const std::string& folder);
inline constexpr CivilDate kToday{2026, 1, 10};

}  // namespace velmora::testing
