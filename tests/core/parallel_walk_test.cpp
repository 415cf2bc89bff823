// The walk with reader threads does exactly what the one-thread walk does:
// the same folders in the same order, the same files listed with the same
// facts and ages, the same skips in the same order, for every walk, pattern
// and day window, also where folders cannot be read, vanish or are swapped
// for a link after their parent was read. A Cancel stops all opening of
// folders, and the read-ahead stays within its folders, bytes and
// descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/walk.h"
#include "core/walk_reader.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::LocalEpoch;
using testing::OpenFdCount;
using testing::TempTree;

constexpr CivilDate kToday{2026, 1, 10};

// The real file system, which can make a fault happen for real right after
// a given folder was read (by whichever thread reads it), and which counts
// what it is asked.
class FaultyFileSystem : public FileSystem {
 public:
  int ReadFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    return real_.ReadFolder(path, entries);
  }
  int StatFile(const std::string& path, FileStat& stat) override {
    return real_.StatFile(path, stat);
  }
  bool IsRealFolder(const std::string& path) override { return real_.IsRealFolder(path); }
  int MakeFolder(const std::string& path) override { return real_.MakeFolder(path); }
  bool FolderHoldsData(const std::string& path) override { return real_.FolderHoldsData(path); }

  SysError OpenHeld(const std::string& path, HeldFolder& out) override {
    Opening();
    return real_.OpenHeld(path, out);
  }
  SysError OpenHeldSubfolder(const HeldFolder& parent, const std::string& name, const FolderId& id,
                             HeldFolder& out) override {
    Opening();
    return real_.OpenHeldSubfolder(parent, name, id, out);
  }
  SysError ReadHeld(const HeldFolder& folder, std::vector<FolderEntry>& entries) override {
    SysError error = real_.ReadHeld(folder, entries);
    std::function<void()> fault;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++reads_;
      auto at = faults_.find(folder.path);
      if (at != faults_.end()) {
        fault = std::move(at->second);
        faults_.erase(at);
      }
    }
    if (fault) fault();
    return error;
  }
  SysError StatHeld(const HeldFolder& folder, const std::string& name, FileStat& stat) override {
    return real_.StatHeld(folder, name, stat);
  }

  // Runs fault once, right after the folder at path was read.
  void AfterReading(const std::string& path, std::function<void()> fault) {
    faults_[path] = std::move(fault);
  }
  // While flag is true, an opening by a thread other than this one is a
  // fault of the walk.
  void WatchCancel(const CancelFlag* flag) {
    cancel_ = flag;
    walk_thread_ = std::this_thread::get_id();
  }
  int reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }
  int opened_after_cancel_by_readers() const { return readers_after_cancel_; }
  int opened_after_cancel_by_walk() const { return walk_after_cancel_; }

 private:
  void Opening() {
    if (cancel_ == nullptr || !*cancel_) return;
    if (std::this_thread::get_id() == walk_thread_)
      ++walk_after_cancel_;
    else
      ++readers_after_cancel_;
  }

  FileSystem& real_ = RealFileSystem();
  std::mutex mutex_;
  std::map<std::string, std::function<void()>> faults_;
  int reads_ = 0;
  const CancelFlag* cancel_ = nullptr;
  std::thread::id walk_thread_;
  std::atomic<int> readers_after_cancel_{0};
  std::atomic<int> walk_after_cancel_{0};
};

// A tree with a bit of everything: files of several ages and kinds, names
// that are not UTF-8, Japanese names, a link to a folder, a link to a file,
// an empty folder, a wide folder and a chain.
void MakeMixedTree(const TempTree& tree) {
  const char* extensions[] = {".htm", ".html", ".jpg", ".png", ".txt", ".xls"};
  for (int f = 0; f < 30; ++f) {
    std::string folder = "top/f" + std::to_string(f % 7) + "/g" + std::to_string(f);
    if (f % 3 == 0) folder += "/h";
    for (int i = 0; i < 8; ++i) {
      std::string name = "n" + std::to_string(i) + extensions[(f + i) % 6];
      if (i == 3) name = "\xe8\xb3\x87\xe6\x96\x99" + name;  // Japanese
      if (i == 5) name = "bad\xff\xfe" + name;               // not UTF-8
      tree.MakeFile(folder + "/" + name, "", LocalEpoch(2026, 1, 10 - (f + i) % 12, 12));
    }
  }
  tree.MakeFolder("top/empty");
  for (int i = 0; i < 120; ++i) tree.MakeFile("top/wide/w" + std::to_string(i) + "/x.htm");
  std::string chain = "top/chain";
  for (int i = 0; i < 60; ++i) chain += "/c";
  tree.MakeFile(chain + "/deep.jpg");
  tree.MakeFile("top/.hidden/h.htm");
  std::filesystem::create_symlink(tree.Path("top/f1"), tree.Path("top/link-to-f1"));
  std::filesystem::create_symlink(tree.Path("top/f2/g2/n0.png"), tree.Path("top/file-link.htm"));
}

struct Visit {
  std::vector<std::string> lines;
  std::vector<std::string> skips;
  std::string dir1_at_end;
};

// Everything any writer sees of a walk: per folder, File1's entries with
// what the listed-file step gives (also the facts' text) and Dir1's
// subfolders; the tree walk's collection lists; the skips.
Visit Record(Session& session, const std::string& start, int walk_kind) {
  Visit visit;
  session.lists.Clear();
  session.skips.Clear();
  FolderView& view = session.view;
  auto record_folder = [&](const std::string& p) {
    visit.lines.push_back("folder " + p + " " + std::to_string(view.File1Count()));
    for (std::size_t i = 0; i < view.File1Count(); ++i) {
      ListedResult result = IsListedFile(view, session.day, i, kToday);
      std::string line = view.File1Entry(i) + " " + std::to_string(result.listed) + " " +
                         std::to_string(result.error) + " " + std::to_string(result.age);
      if (result.error == 0)
        line += " " + view.facts.myModify + "|" + view.facts.mySize + "|" + view.facts.myCreate;
      visit.lines.push_back(line);
    }
    for (std::size_t j = 0; j < view.Dir1SubfolderCount(); ++j)
      visit.lines.push_back("sub " + view.Dir1Subfolder(j));
  };
  if (walk_kind == 0) {
    WalkToHtmlLists(session, start);
    for (std::size_t k = 0; k < session.lists.Count(); ++k)
      visit.lines.push_back(session.lists.List3(k) + "|" + session.lists.List2(k));
  } else if (walk_kind == 1) {
    WalkToList(session, start, record_folder);
  } else {
    WalkToExcel(session, start, record_folder);
  }
  for (const Skip& skip : session.skips.items())
    visit.skips.push_back(skip.path + ": " + skip.reason);
  visit.dir1_at_end = view.Dir1Path();
  return visit;
}

struct WalkCase {
  const char* label;
  const char* pattern;
  bool day_window;
  int from, about;
  int walk_kind;  // 0 tree page, 1 list, 2 sheets
};

class ParallelWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ParallelWalk, SameAsTheOneThreadWalkWithFaults) {
  const WalkCase& c = GetParam();
  TempTree tree;
  MakeMixedTree(tree);
  tree.MakeFile("outside/secret.htm");
  tree.MakeFile("other/stranger.htm");
  tree.MakeFolder("moved");
  std::string top = tree.Path("top");

  std::vector<Visit> visits;
  for (unsigned threads : {1u, 2u, 8u}) {
    // Faults made for real right after a folder's read: f3 vanishes, f4 is
    // swapped for a link to a folder outside the tree, f5/g5 for another
    // folder, and a file of f6/g6/h vanishes.
    std::string moved = tree.Path("moved");
    auto move = [](const std::string& from, const std::string& to) {
      std::filesystem::rename(from, to);
    };
    FaultyFileSystem fs;
    fs.AfterReading(top, [&] {
      move(tree.Path("top/f3"), moved + "/f3");
      move(tree.Path("top/f4"), moved + "/f4");
      std::filesystem::create_symlink(tree.Path("outside"), tree.Path("top/f4"));
    });
    fs.AfterReading(tree.Path("top/f5"), [&] {
      move(tree.Path("top/f5/g5"), moved + "/g5");
      move(tree.Path("other"), tree.Path("top/f5/g5"));
    });
    fs.AfterReading(tree.Path("top/f6/g6/h"),
                    [&] { move(tree.Path("top/f6/g6/h/n0.htm"), moved + "/n0.htm"); });
    Session session(fs);
    session.walk.threads = threads;
    session.walk.ahead_folders = 8;
    session.today = [] { return kToday; };
    session.view.SetStrFilterText(c.pattern);
    if (c.day_window) {
      session.day.CheckBoxRule(1);
      session.day.SetDayFrom(c.from);
      session.day.SetDayAbout(c.about);
    }
    ASSERT_EQ(session.view.SetDir1Folder(top), 0);
    visits.push_back(Record(session, top, c.walk_kind));

    // The tree as it was, for the next run.
    std::filesystem::remove(tree.Path("top/f4"));
    move(moved + "/f3", tree.Path("top/f3"));
    move(moved + "/f4", tree.Path("top/f4"));
    move(tree.Path("top/f5/g5"), tree.Path("other"));
    move(moved + "/g5", tree.Path("top/f5/g5"));
    move(moved + "/n0.htm", tree.Path("top/f6/g6/h/n0.htm"));
  }
  const Visit& one = visits[0];
  EXPECT_TRUE(!one.lines.empty() || std::string(c.pattern) == "*.xyz");
  EXPECT_EQ(one.dir1_at_end, top);
  // The swapped folder is named, never entered; the vanished one is named.
  auto named = [&](const std::string& path) {
    return std::any_of(one.skips.begin(), one.skips.end(),
                       [&](const std::string& s) { return s.rfind(path + ": ", 0) == 0; });
  };
  EXPECT_TRUE(named(tree.Path("top/f3")));
  EXPECT_TRUE(named(tree.Path("top/f4")));
  EXPECT_TRUE(named(tree.Path("top/f5/g5")));
  for (const std::string& line : one.lines) {
    EXPECT_EQ(line.find("secret"), std::string::npos);
    EXPECT_EQ(line.find("stranger"), std::string::npos);
  }
  for (std::size_t k = 1; k < visits.size(); ++k) {
    EXPECT_EQ(visits[k].lines, one.lines) << "run " << k;
    EXPECT_EQ(visits[k].skips, one.skips) << "run " << k;
    EXPECT_EQ(visits[k].dir1_at_end, one.dir1_at_end);
  }
}

INSTANTIATE_TEST_SUITE_P(Walks, ParallelWalk,
                         ::testing::Values(WalkCase{"TreePageAllFiles", "*.*", false, 0, 0, 0},
                                           WalkCase{"TreePagePagesAndPictures", "*.htm*;*.jp*",
                                                    true, 2, 7, 0},
                                           WalkCase{"ListAllFiles", "*.*", false, 0, 0, 1},
                                           WalkCase{"ListToday", "*.*", true, 0, 0, 1},
                                           WalkCase{"ListNothingMatches", "*.xyz", true, 9, 3, 1},
                                           WalkCase{"SheetsAllFiles", "*.*", false, 0, 0, 2},
                                           WalkCase{"SheetsWindow", "*.png;*.txt", true, 10, 1, 2}),
                         [](const auto& info) { return std::string(info.param.label); });

// The pattern changed at a yield applies to the rest of the walk, also to
// folders whose files a reader thread has read ahead for the old pattern.
TEST(ParallelWalk, APatternChangedAtAYieldAppliesFromThere) {
  TempTree tree;
  MakeMixedTree(tree);
  std::vector<Visit> visits;
  for (unsigned threads : {1u, 8u}) {
    Session session;
    session.walk.threads = threads;
    session.today = [] { return kToday; };
    session.view.SetStrFilterText("*.htm");
    ASSERT_EQ(session.view.SetDir1Folder(tree.Path("top")), 0);
    int yields = 0;
    session.yield = [&] {
      if (++yields == 5) session.view.SetStrFilterText("*.*");
    };
    visits.push_back(Record(session, tree.Path("top"), 1));
  }
  EXPECT_EQ(visits[1].lines, visits[0].lines);
  EXPECT_EQ(visits[1].skips, visits[0].skips);
}

// Cancel at a given folder: the walk enters nothing after it, and from the
// moment the flag is set no reader thread opens a folder.
struct CancelCase {
  const char* label;
  int walk_kind;
  int at_yield;
};

class ParallelCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(ParallelCancel, OpensAndWritesNoFurtherFolder) {
  const CancelCase& c = GetParam();
  TempTree tree;
  MakeMixedTree(tree);
  std::vector<Visit> visits;
  for (unsigned threads : {1u, 8u}) {
    FaultyFileSystem fs;
    Session session(fs);
    session.walk.threads = threads;
    session.today = [] { return kToday; };
    session.view.SetStrFilterText("*.*");
    ASSERT_EQ(session.view.SetDir1Folder(tree.Path("top")), 0);
    fs.WatchCancel(&session.frame.gblnCancelFlag);
    int yields = 0;
    session.yield = [&] {
      if (++yields == c.at_yield) session.frame.CancelRule();
    };
    visits.push_back(Record(session, tree.Path("top"), c.walk_kind));
    EXPECT_EQ(fs.opened_after_cancel_by_readers(), 0) << threads;
    // The tree walk yields before entering: the folder whose yield saw the
    // Cancel is still entered (opened now unless it was read ahead), and
    // only that one.
    EXPECT_LE(fs.opened_after_cancel_by_walk(), c.walk_kind == 0 ? 1 : 0) << threads;
    EXPECT_EQ(visits.back().dir1_at_end, tree.Path("top"));
  }
  EXPECT_EQ(visits[1].lines, visits[0].lines);
  EXPECT_EQ(visits[1].skips, visits[0].skips);
}

INSTANTIATE_TEST_SUITE_P(Walks, ParallelCancel,
                         ::testing::Values(CancelCase{"TreePageAtTheThird", 0, 3},
                                           CancelCase{"TreePageAtTheFortieth", 0, 40},
                                           CancelCase{"ListAtTheThird", 1, 3},
                                           CancelCase{"ListAtTheFortieth", 1, 40},
                                           CancelCase{"SheetsAtTheTenth", 2, 10}),
                         [](const auto& info) { return std::string(info.param.label); });

// What the read-ahead holds stays within its bounds: on a wide folder the
// folders read but not yet entered never pass the folder bound, with big
// listings never the byte bound, and the descriptors never the budget.
struct BoundCase {
  const char* label;
  int subfolders;
  int files_each;
  std::size_t ahead_folders;
  std::size_t ahead_bytes;
  int most_ahead;  // read and not yet entered, at most
};

class ReadAheadBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ReadAheadBounds, FoldersBytesAndDescriptors) {
  const BoundCase& c = GetParam();
  TempTree tree;
  std::string wide = tree.MakeFolder("wide");
  int fd = open(wide.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char name[64];
  for (int s = 0; s < c.subfolders; ++s) {
    std::snprintf(name, sizeof name, "s%05d", s);
    ASSERT_EQ(mkdirat(fd, name, 0755), 0);
    int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int f = 0; f < c.files_each; ++f) {
      std::snprintf(name, sizeof name, "file-with-a-longer-name-%05d.txt", f);
      close(openat(sub, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    close(sub);
  }
  close(fd);

  FaultyFileSystem fs;
  Session session(fs);
  session.walk.threads = 8;
  session.walk.ahead_folders = c.ahead_folders;
  session.walk.ahead_bytes = c.ahead_bytes;
  session.view.SetStrFilterText("*.*");
  ASSERT_EQ(session.view.SetDir1Folder(wide), 0);
  int fds_before = OpenFdCount();
  int entered = 0;
  int most_ahead = 0;
  int most_open = 0;
  std::size_t files = 0;
  Walk(session, wide, YieldPlace::kAfterEnter, [&](const std::string&) {
    ++entered;
    files += session.view.File1Count();
    // The start folder was read twice: by SetDir1Folder's path read and by
    // the walk (only the walk's reads count here).
    most_ahead = std::max(most_ahead, fs.reads() - entered);
    if (entered % 16 == 0) most_open = std::max(most_open, OpenFdCount() - fds_before);
  });
  EXPECT_EQ(entered, c.subfolders + 1);
  EXPECT_EQ(files, static_cast<std::size_t>(c.subfolders) * c.files_each);
  EXPECT_LE(most_ahead, c.most_ahead);
  EXPECT_LE(most_open, c.most_ahead + 2);
  EXPECT_EQ(OpenFdCount(), fds_before);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReadAheadBounds,
                         ::testing::Values(
                             // At most ahead_folders read ahead (and one being read per thread).
                             BoundCase{"WideFolderFolderBound", 2000, 2, 16, std::size_t{64} << 20,
                                       16},
                             // Listings of about 300 kB: once one is read ahead, no reader
                             // starts another beyond those already begun.
                             BoundCase{"BigListingsByteBound", 16, 2500, 256, 100 * 1024, 8}),
                         [](const auto& info) { return std::string(info.param.label); });

// A file system that keeps each folder's read waiting, as a share over the
// network does: with the default number of threads the walk starts more
// readers than cores, asks more folders at once, and lists the same.
class WaitingFileSystem : public FaultyFileSystem {
 public:
  SysError ReadHeld(const HeldFolder& folder, std::vector<FolderEntry>& entries) override {
    int now = ++reading_;
    for (int most = most_; now > most && !most_.compare_exchange_weak(most, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    SysError error = FaultyFileSystem::ReadHeld(folder, entries);
    --reading_;
    return error;
  }
  int most_at_once() const { return most_; }

 private:
  std::atomic<int> reading_{0};
  std::atomic<int> most_{0};
};

TEST(ParallelWalk, AFileSystemThatKeepsReadersWaitingGetsMoreOfThem) {
  TempTree tree;
  for (int f = 0; f < 40; ++f)
    for (int g = 0; g < 10; ++g)
      tree.MakeFile("top/f" + std::to_string(f) + "/g" + std::to_string(g) + "/a.htm");
  std::string top = tree.Path("top");
  std::vector<std::string> lists[2];
  int most[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    WaitingFileSystem fs;
    Session session(fs);
    session.walk.threads = run == 0 ? 1 : 0;
    session.walk.ahead_folders = kBatchAheadFolders;
    session.view.SetStrFilterText("*.htm");
    ASSERT_EQ(session.view.SetDir1Folder(top), 0);
    WalkToList(session, top, [&](const std::string& p) {
      for (std::size_t i = 0; i < session.view.File1Count(); ++i)
        lists[run].push_back(p + "/" + session.view.File1Entry(i));
    });
    most[run] = fs.most_at_once();
  }
  EXPECT_EQ(lists[1], lists[0]);
  EXPECT_EQ(lists[0].size(), 400u);
  // The cores this process may run on (taskset, cgroups), as the walk counts them.
  unsigned cores = UsableCores();
  EXPECT_EQ(most[0], 1);
  EXPECT_GT(most[1], static_cast<int>(cores));
  EXPECT_LE(most[1], static_cast<int>(std::min(4 * cores, std::max(64u, cores))));
}

// A Cancel while readers are starting more readers: the walk ends, every
// thread is joined, and no folder is opened after the Cancel by a reader.
TEST(ParallelWalk, ACancelWhileReadersAreAddedEndsTheWalk) {
  TempTree tree;
  for (int f = 0; f < 30; ++f)
    for (int g = 0; g < 6; ++g)
      tree.MakeFile("top/f" + std::to_string(f) + "/g" + std::to_string(g) + "/a.htm");
  std::string top = tree.Path("top");
  for (int stop_at : {3, 9, 17, 25, 40, 60}) {
    WaitingFileSystem fs;
    Session session(fs);
    session.walk.threads = 0;
    session.walk.ahead_folders = kBatchAheadFolders;
    ASSERT_EQ(session.view.SetDir1Folder(top), 0);
    fs.WatchCancel(&session.frame.gblnCancelFlag);
    int entered = 0;
    Walk(session, top, YieldPlace::kAfterEnter, [&](const std::string&) {
      if (++entered == stop_at) session.frame.CancelRule();
    });
    EXPECT_EQ(entered, stop_at);
    EXPECT_EQ(fs.opened_after_cancel_by_readers(), 0) << stop_at;
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The default count of threads follows the processors the process may run
// on (as taskset sets them), not the machine's count.
TEST(UsableCores, FollowTheAffinityMask) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
  ASSERT_FALSE(cpus.empty());
  std::vector<unsigned> counts;
  // On a thread of its own, whose mask alone changes.
  std::thread([&] {
    for (std::size_t n : {std::size_t{1}, std::size_t{2}}) {
      if (n > cpus.size()) break;
      cpu_set_t some;
      CPU_ZERO(&some);
      for (std::size_t k = 0; k < n; ++k) CPU_SET(cpus[k], &some);
      if (sched_setaffinity(0, sizeof some, &some) != 0) return;
      counts.push_back(UsableCores());
    }
  }).join();
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts[0], 1u);
  if (counts.size() > 1) {
    EXPECT_GE(counts[1], 1u);
    EXPECT_LE(counts[1], 2u);
  }
}

}  // namespace
}  // namespace velmora
