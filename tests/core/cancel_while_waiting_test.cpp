// A walk that waits for a folder on a file system that stopped answering
// (a share whose server went silent) keeps yielding while it waits: a
// Cancel set then ends the walk at once, the requests that waited are ended
// (AbandonWaits), nothing they would have read is reported as unreadable,
// and the walk's own thread asks the file system for no folder.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "core/walk.h"

namespace velmora {
namespace {

// A tree held in memory. Once silent, every request for a folder or file
// below one of the silent folders waits until AbandonWaits ends it
// (ECANCELED) or, as a real request's own timeout, until kTimeout has
// passed (ETIMEDOUT, which no test expects to see).
class SilentFileSystem : public FileSystem {
 public:
  static constexpr std::chrono::seconds kTimeout{60};

  void AddFolder(const std::string& path) {
    std::string parent = ParentPath(path);
    if (folders_.count(parent) != 0)
      folders_[parent].push_back({BaseName(path), EntryKind::kFolder, {1, ++inodes_}});
    folders_[path];
  }
  void AddFile(const std::string& path) {
    folders_[ParentPath(path)].push_back({BaseName(path), EntryKind::kFile, {}});
    files_.insert({path, true});
  }
  // Requests for these folders and everything below them wait from now on.
  void Silence(std::vector<std::string> folders) { silent_ = std::move(folders); }

  int ReadFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (std::this_thread::get_id() == walk_thread_) walk_thread_reads_.push_back(path);
    }
    if (int error = Wait(path)) return error;
    auto at = folders_.find(path);
    if (at == folders_.end()) return ENOENT;
    entries = at->second;
    return 0;
  }
  int StatFile(const std::string& path, FileStat& stat) override {
    if (int error = Wait(path)) return error;
    if (files_.count(path) == 0) return ENOENT;
    stat = FileStat{};
    stat.modified_sec = 1767225600;
    stat.size = 1;
    return 0;
  }
  bool IsRealFolder(const std::string& path) override { return folders_.count(path) != 0; }
  int MakeFolder(const std::string&) override { return EROFS; }
  bool FolderHoldsData(const std::string&) override { return false; }

  void AbandonWaits() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++abandon_epoch_;
    ended_.notify_all();
  }

  // Folder reads made on the calling thread from now on are recorded.
  void WatchThisThread() { walk_thread_ = std::this_thread::get_id(); }
  std::vector<std::string> walk_thread_reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return walk_thread_reads_;
  }
  int abandoned() {
    std::lock_guard<std::mutex> lock(mutex_);
    return abandoned_;
  }
  int timed_out() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timed_out_;
  }

 private:
  static std::string ParentPath(const std::string& path) { return path.substr(0, path.rfind('/')); }
  static std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

  int Wait(const std::string& path) {
    bool silent = false;
    for (const std::string& folder : silent_)
      silent = silent || path == folder || path.starts_with(folder + "/");
    if (!silent) return 0;
    std::unique_lock<std::mutex> lock(mutex_);
    unsigned epoch = abandon_epoch_;
    if (ended_.wait_for(lock, kTimeout, [&] { return abandon_epoch_ != epoch; })) {
      ++abandoned_;
      return ECANCELED;
    }
    ++timed_out_;
    return ETIMEDOUT;
  }

  std::map<std::string, std::vector<FolderEntry>> folders_;
  std::map<std::string, bool> files_;
  std::uint64_t inodes_ = 1;
  std::vector<std::string> silent_;
  std::mutex mutex_;
  std::condition_variable ended_;
  unsigned abandon_epoch_ = 0;
  int abandoned_ = 0;
  int timed_out_ = 0;
  std::thread::id walk_thread_;
  std::vector<std::string> walk_thread_reads_;
};

// /s with x.htm in every folder: a, a/1 and a/2, then b (and y.htm), b/1
// and c.
void MakeTree(SilentFileSystem& fs) {
  for (const char* folder : {"/s", "/s/a", "/s/a/1", "/s/a/2", "/s/b", "/s/b/1", "/s/c"}) {
    fs.AddFolder(folder);
    fs.AddFile(std::string(folder) + "/x.htm");
  }
  fs.AddFile("/s/b/y.htm");
}

// What the walk lists, as folder|file, and what it skipped.
struct Listed {
  std::vector<std::string> files;
  std::vector<std::string> skips;
};

Listed RunWalk(Session& session, bool tree_page) {
  Listed listed;
  const std::string start = session.view.Dir1Path();
  if (tree_page) {
    WalkToHtmlLists(session, start, [&](std::string_view name, const std::string& folder) {
      listed.files.push_back(folder + "|" + std::string(name));
    });
  } else {
    WalkToList(session, start, [&](const std::string& folder) {
      for (std::size_t i = 0; i < session.view.File1Count(); ++i)
        listed.files.push_back(folder + "|" + std::string(session.view.File1Entry(i)));
    });
  }
  for (const Skip& skip : session.skips.items()) listed.skips.push_back(skip.path);
  return listed;
}

struct WaitCase {
  const char* label;
  bool tree_page;
  unsigned threads;
  bool day_window;  // the readers read the files' facts too
  std::vector<std::string> silent;
  std::vector<std::string> listed;
  friend void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.label; }
};

const std::vector<std::string> kFromB = {"/s/b", "/s/c"};
const std::vector<std::string> kBeforeB = {"/s|x.htm", "/s/a|x.htm", "/s/a/1|x.htm",
                                           "/s/a/2|x.htm"};

class CancelWhileWaiting : public ::testing::TestWithParam<WaitCase> {};

TEST_P(CancelWhileWaiting, EndsTheWalkAndAbandonsTheWaitingReads) {
  const WaitCase& c = GetParam();
  SilentFileSystem fs;
  MakeTree(fs);
  Session session(fs);
  session.walk.threads = c.threads;
  session.view.SetStrFilterText("*.htm");
  if (c.day_window) {
    // Every file's age lies within it.
    session.day.SetCheckOn(1);
    session.day.SetDayAbout(100000);
    session.today = [] { return CivilDate{2026, 6, 1}; };
  }
  ASSERT_EQ(session.view.SetDir1Folder("/s"), 0);
  // The server stops answering once the window has shown the start.
  fs.Silence(c.silent);
  fs.WatchThisThread();
  int waits = 0;
  session.yield_while_waiting = [&] {
    ++waits;
    session.frame.CancelRule();
  };
  session.frame.StartStep();
  Listed listed = RunWalk(session, c.tree_page);
  session.frame.EndStep();

  // Ended by the Cancel, not by a request's own timeout.
  EXPECT_GE(waits, 1);
  EXPECT_EQ(fs.timed_out(), 0);
  EXPECT_GE(fs.abandoned(), 1);
  // What came before, and nothing of what the Cancel ended is a skip.
  EXPECT_EQ(listed.files, c.listed);
  EXPECT_EQ(listed.skips, std::vector<std::string>());
  EXPECT_EQ(session.view.Dir1Path(), "/s");
  // The window's thread asked for no folder itself.
  EXPECT_EQ(fs.walk_thread_reads(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Walks, CancelWhileWaiting,
    ::testing::Values(
        WaitCase{"TreePageOneThread", true, 1, false, kFromB, kBeforeB},
        WaitCase{"TreePageEveryCore", true, 0, true, kFromB, kBeforeB},
        WaitCase{"ListTwoThreads", false, 2, false, kFromB, kBeforeB},
        WaitCase{"ListEveryCoreWithFacts", false, 0, true, kFromB, kBeforeB},
        WaitCase{"TreePageSilentFromTheStart", true, 0, false, {"/s"}, {}},
        WaitCase{"ListSilentFromTheStart", false, 2, true, {"/s"}, {}},
        // b is read, and the facts of its files are asked for
        // one by one: none after the first is ended.
        WaitCase{"ListSilentForTheFacts", false, 0, true, {"/s/b/x.htm", "/s/b/y.htm"}, kBeforeB}),
    [](const auto& info) { return std::string(info.param.label); });

// Where nothing keeps the walk waiting, yielding while it waits changes
// nothing of what it lists, whatever the threads and read-ahead, also where
// the folder the walk needs next lies beyond the read-ahead's bounds.
TEST(CancelWhileWaiting, AWalkThatYieldsWhileWaitingListsTheSame) {
  SilentFileSystem fs;
  fs.AddFolder("/w");
  for (int f = 0; f < 12; ++f) {
    std::string folder = "/w/f" + std::to_string(f);
    fs.AddFolder(folder);
    for (int g = 0; g < 4; ++g) {
      fs.AddFolder(folder + "/g" + std::to_string(g));
      fs.AddFile(folder + "/g" + std::to_string(g) + "/x.htm");
    }
  }
  Listed expected;
  {
    Session session(fs);
    session.walk.threads = 1;
    session.view.SetStrFilterText("*.htm");
    ASSERT_EQ(session.view.SetDir1Folder("/w"), 0);
    expected = RunWalk(session, false);
  }
  ASSERT_EQ(expected.files.size(), 48u);
  for (unsigned threads : {1u, 2u, 0u}) {
    for (std::size_t ahead : {std::size_t{1}, std::size_t{2}, std::size_t{16}}) {
      Session session(fs);
      session.walk.threads = threads;
      session.walk.ahead_folders = ahead;
      session.view.SetStrFilterText("*.htm");
      ASSERT_EQ(session.view.SetDir1Folder("/w"), 0);
      session.yield_while_waiting = [] {};
      Listed listed = RunWalk(session, threads == 2);
      EXPECT_EQ(listed.files, expected.files) << threads << " " << ahead;
      EXPECT_EQ(listed.skips, expected.skips) << threads << " " << ahead;
    }
  }
}

}  // namespace
}  // namespace velmora
