/*
 * Runs folder walks over real temporary trees and checks the order of visits, which folders are
 * read, what is collected and where the session's view ends up. Filters, exclusions, the thread
 * count and the yield hook are set on a Session before the walk, which takes them from there. The
 * walk then hands visited paths to an action or fills session.lists, records folders it could not
 * read in session.skips, and learns of a cancel through session.frame. Where the number of reads
 * or stats matters, the session is built on a file system that counts them.
 */
#include "core/walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "support/path_file_system.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::TempTree;

// The real file system, counting how often each folder is read (also by a
// walk's reader threads).
class CountingFileSystem : public testing::PathFileSystem {
 public:
  // The lock covers only the counter and is released before the real read, so reader threads do
  // not wait for each other's disk access. Counting comes first, so a read that fails is counted
  // too.
  int ReadFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++reads[path];
    }
    return PathFileSystem::ReadFolder(path, entries);
  }
  int StatFile(const std::string& path, FileStat& stat) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++stats;
    }
    return PathFileSystem::StatFile(path, stat);
  }
  // Keyed by the path exactly as the walk passed it, so size() is the number of different folders
  // read. The tests look at it without the lock, after the walk has returned.
  std::map<std::string, int> reads;
  int stats = 0;

 private:
  std::mutex mutex_;
};

// Returns the paths in the order the action was called, so a folder that was skipped or never
// entered is simply absent.
std::vector<std::string> Visits(Session& session, const std::string& start, YieldPlace place) {
  std::vector<std::string> visited;
  Walk(session, start, place, [&](const std::string& p) { visited.push_back(p); });
  return visited;
}

TEST(Walk, DepthFirstEachFolderBeforeItsSubfoldersAndEndsOnStart) {
  TempTree tree;
  // Made out of name order, so the expected list shows siblings sorted by name: a, b, c, and B0
  // ahead of b1.
  for (const char* f : {"b/b1", "b/B0", "a", "c"}) tree.MakeFolder(f);
  Session session;
  auto visited = Visits(session, tree.root(), YieldPlace::kAfterEnter);
  auto p = [&](const char* r) { return tree.Path(r); };
  EXPECT_EQ(visited,
            (std::vector<std::string>{tree.root(), p("a"), p("b"), p("b/B0"), p("b/b1"), p("c")}));
  EXPECT_EQ(session.view.Dir1Path(), tree.root());
  EXPECT_EQ(session.view.Text1(), tree.root());
}

TEST(Walk, ReadsEachFolderOncePerVisitAlsoWhenWide) {
  TempTree tree;
  for (int i = 0; i < 200; ++i) tree.MakeFolder("wide/" + std::to_string(i));
  CountingFileSystem fs;
  Session session(fs);
  Visits(session, tree.Path("wide"), YieldPlace::kAfterEnter);
  // operator[] would add an entry for a folder that was never read, which would also change the
  // size checked next.
  EXPECT_EQ(fs.reads[tree.Path("wide")], 1) << "setting Dir1 back must not re-read the parent";
  // 201 is "wide" itself plus its 200 subfolders; the tree's root lies above the start and is not
  // read.
  EXPECT_EQ(fs.reads.size(), 201u);
  EXPECT_EQ(session.view.Dir1Path(), tree.Path("wide"));
}

TEST(Walk, NeverEntersALinkToAFolder) {
  TempTree tree;
  tree.MakeFile("top/a.htm");
  tree.MakeFile("top/sub/b.htm");
  // The link leads from top/sub back up to top, so a walk that followed it would go round through
  // top/sub/up/sub/up and so on.
  ASSERT_EQ(symlink(tree.Path("top").c_str(), tree.Path("top/sub/up").c_str()), 0);
  Session session;
  auto visited = Visits(session, tree.Path("top"), YieldPlace::kAfterEnter);
  EXPECT_EQ(visited, (std::vector<std::string>{tree.Path("top"), tree.Path("top/sub")}));
}

TEST(Walk, UnreadableFolderIsSkippedNamedAndTheWalkGoesOn) {
  TempTree tree;
  tree.MakeFolder("a");
  tree.MakeFolder("b");
  tree.MakeFolder("c");
  // A folder that vanishes after its parent was read, by the one-thread
  // walk (a reader thread may have read it ahead already).
  Session session;
  session.walk.threads = 1;
  std::vector<std::string> visited;
  Walk(session, tree.root(), YieldPlace::kAfterEnter, [&](const std::string& p) {
    visited.push_back(p);
    // The root's listing already names b when a's action removes it, so the walk still tries b and
    // meets the failure there.
    if (p == tree.Path("a")) rmdir(tree.Path("b").c_str());
  });
  EXPECT_EQ(visited, (std::vector<std::string>{tree.root(), tree.Path("a"), tree.Path("c")}));
  // The failure costs b its action and leaves one skip; c is still visited, and Dir1 still goes
  // back to the start.
  ASSERT_EQ(session.skips.size(), 1u);
  EXPECT_EQ(session.skips.items()[0].path, tree.Path("b"));
  EXPECT_EQ(session.view.Dir1Path(), tree.root());
}

TEST(Walk, CancelAtTheThirdOfFiveSiblings) {
  TempTree tree;
  for (const char* f : {"s1", "s2", "s3/inner", "s4", "s5"}) tree.MakeFolder(f);
  Session session;
  int yields = 0;
  session.yield = [&] {
    // The yields come at the root, s1, s2 and then s3: the user clicks
    // Cancel while s3 yields.
    if (++yields == 4) session.frame.CancelRule();
  };
  auto visited = Visits(session, tree.root(), YieldPlace::kAfterEnter);
  // s3's action still runs; nothing after it is entered.
  EXPECT_EQ(visited, (std::vector<std::string>{tree.root(), tree.Path("s1"), tree.Path("s2"),
                                               tree.Path("s3")}));
  EXPECT_EQ(session.view.Dir1Path(), tree.root());
  // A command after the cancel walks normally: the frame resets the flag.
  session.frame.StartStep();
  session.yield = nullptr;
  // Seven are the root, s1 to s5 and s3/inner, which the cancelled walk did not reach although its
  // parent's action ran.
  EXPECT_EQ(Visits(session, tree.root(), YieldPlace::kAfterEnter).size(), 7u);
}

TEST(Walk, TreeWalkYieldsBeforeEnteringSoACancelStopsTheFolder) {
  TempTree tree;
  tree.MakeFile("a/x.htm");
  tree.MakeFile("b/y.htm");
  Session session;
  session.view.SetFile1Pattern("*.*");
  int yields = 0;
  session.yield = [&] {
    // The yields come for the root, a and b in turn, so the third belongs to b.
    if (++yields == 3) session.frame.CancelRule();  // before entering b
  };
  WalkToHtmlLists(session, tree.root());
  // The yield comes before the flag is tested again at the next folder, so
  // b (whose yield saw the click) is still entered and collected.
  ASSERT_EQ(session.lists.Count(), 2u);
  // List2 holds the file's name and List3 its folder at the same index. The root has no files of
  // its own and adds no entry.
  EXPECT_EQ(session.lists.List2(0), "x.htm");
  EXPECT_EQ(session.lists.List3(0), tree.Path("a"));
  EXPECT_EQ(session.lists.List3(1), tree.Path("b"));
}

TEST(Walk, ListAndSheetWalksSkipTheActionForFoldersWithoutFiles) {
  TempTree tree;
  tree.MakeFile("sub/a.htm");
  tree.MakeFile("b.txt");
  Session session;
  // b.txt does not match, so the root is walked through to reach sub but has no listed file and
  // gets no action.
  session.view.SetStrFilterText("*.htm");
  std::vector<std::string> with_files;
  WalkToList(session, tree.root(), [&](const std::string& p) { with_files.push_back(p); });
  EXPECT_EQ(with_files, std::vector<std::string>{tree.Path("sub")});
  // Emptied so that the second walk is judged by its own result and not by what the first one
  // added.
  with_files.clear();
  WalkToExcel(session, tree.root(), [&](const std::string& p) { with_files.push_back(p); });
  EXPECT_EQ(with_files, std::vector<std::string>{tree.Path("sub")});
}

TEST(Walk, TreeWalkCollectsListedFilesOncePerStat) {
  TempTree tree;
  tree.MakeFile("a.htm", "", testing::LocalEpoch(2026, 12, 19, 12));
  tree.MakeFile("old.htm", "", testing::LocalEpoch(2026, 12, 1));
  tree.MakeFile("c.jpg");
  CountingFileSystem fs;
  Session session(fs);
  // A fixed today keeps the files' ages constant: a.htm is 1 day old and old.htm 19, so a range of
  // 0 to 5 days lets only the first through.
  session.today = [] { return CivilDate{2026, 12, 20}; };
  session.view.SetStrFilterText("*.htm");
  session.day.SetCheckOn(1);
  session.day.SetDayFrom(0);
  session.day.SetDayAbout(5);
  WalkToHtmlLists(session, tree.root());
  ASSERT_EQ(session.lists.Count(), 1u);
  EXPECT_EQ(session.lists.List2(0), "a.htm");
  // The two stats are for a.htm and old.htm: a file's date is known only after its stat, even when
  // the date then rules it out. c.jpg fails on its name and needs none.
  EXPECT_EQ(fs.stats, 2) << "one stat per matching file, none for others";
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Exclusions: names below the start folder that match an exclusion are left
// out of every listing (files and folders alike, with the pattern's case
// rule), an excluded folder is never read, and the start folder itself is
// never excluded.
struct ExcludeCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* label;
  // Each string becomes one Pattern, which may itself hold several pieces separated by ";".
  std::vector<std::string> excludes;
  const char* start;                  // below the tree
  std::vector<std::string> expected;  // visited folders (relative) and their files
  std::vector<std::string> never_read;
};

class Exclusions : public ::testing::TestWithParam<ExcludeCase> {};

// Each case runs with one thread and again with four, and both must give the same lines in the
// same order. The tree has "cache" both as a folder and as a file, and a folder named "build"
// below the start folder of that name.
TEST_P(Exclusions, LeftOutAndNeverEntered) {
  const ExcludeCase& c = GetParam();
  TempTree tree;
  for (const char* f :
       {"build/a.log", "build/b.Log", "build/c.txt", "build/cache/d.txt", "build/src/e.txt",
        "build/src/cache", "build/src/build/f.txt", "build/node_modules/g.txt", "build/x.bak"})
    tree.MakeFile(f);
  for (unsigned threads : {1u, 4u}) {
    CountingFileSystem fs;
    Session session(fs);
    session.walk.threads = threads;
    std::vector<Pattern> excludes;
    for (const std::string& e : c.excludes) excludes.emplace_back(e);
    session.view.SetExcludes(excludes);
    // Lists every name, so that whatever is absent from a line was removed by an exclusion.
    session.view.SetStrFilterText("*.*");
    std::string start = tree.Path(c.start);
    ASSERT_EQ(session.view.SetDir1Folder(start), 0);
    std::vector<std::string> seen;
    Walk(session, start, YieldPlace::kAfterEnter, [&](const std::string& p) {
      // One line per folder: its path below the tree, its files, then its subfolders in brackets,
      // as in "/build/src: cache e.txt [build]", where cache is a file and build a folder.
      std::string line = p.substr(tree.root().size()) + ":";
      for (std::size_t i = 0; i < session.view.File1Count(); ++i)
        line.append(" ").append(session.view.File1Entry(i));
      // Cutting p.size() + 1 characters removes the parent's path and the slash, leaving the
      // subfolder's bare name.
      for (std::size_t j = 0; j < session.view.Dir1SubfolderCount(); ++j)
        line += " [" + session.view.Dir1Subfolder(j).substr(p.size() + 1) + "]";
      seen.push_back(line);
    });
    EXPECT_EQ(seen, c.expected) << threads;
    // count() looks a folder up without adding it, so the check leaves the map as the walk filled
    // it.
    for (const std::string& folder : c.never_read)
      EXPECT_EQ(fs.reads.count(tree.Path(folder)), 0u) << folder;
    // Leaving a name out on purpose is not a failure, so it must not be reported as a skip.
    EXPECT_TRUE(session.skips.empty());
  }
}

// Excluding "cache" removes the folder build/cache with its d.txt and also the file
// build/src/cache. Excluding "build" keeps the start folder but drops build/src/build and so
// f.txt. In the last case "*.bak;cache" and "node_*" apply together, each piece on its own: x.bak,
// both caches and node_modules go, leaving three visited folders.
INSTANTIATE_TEST_SUITE_P(
    Cases, Exclusions,
    ::testing::Values(ExcludeCase{"NoExclusions",
                                  {},
                                  "build",
                                  {"/build: a.log b.Log c.txt x.bak [cache] [node_modules] [src]",
                                   "/build/cache: d.txt", "/build/node_modules: g.txt",
                                   "/build/src: cache e.txt [build]", "/build/src/build: f.txt"},
                                  {}},
                      ExcludeCase{"FilesWhateverTheirCase",
                                  {"*.LOG"},
                                  "build",
                                  {"/build: c.txt x.bak [cache] [node_modules] [src]",
                                   "/build/cache: d.txt", "/build/node_modules: g.txt",
                                   "/build/src: cache e.txt [build]", "/build/src/build: f.txt"},
                                  {}},
                      ExcludeCase{"AFolderAndAFileOfTheSameName",
                                  {"cache"},
                                  "build",
                                  {"/build: a.log b.Log c.txt x.bak [node_modules] [src]",
                                   "/build/node_modules: g.txt", "/build/src: e.txt [build]",
                                   "/build/src/build: f.txt"},
                                  {"build/cache"}},
                      ExcludeCase{"NeverTheStartFolder",
                                  {"build"},
                                  "build",
                                  {"/build: a.log b.Log c.txt x.bak [cache] [node_modules] [src]",
                                   "/build/cache: d.txt", "/build/node_modules: g.txt",
                                   "/build/src: cache e.txt"},
                                  {"build/src/build"}},
                      ExcludeCase{"SeveralAndOneWithTwoPieces",
                                  {"*.bak;cache", "node_*"},
                                  "build",
                                  {"/build: a.log b.Log c.txt [src]", "/build/src: e.txt [build]",
                                   "/build/src/build: f.txt"},
                                  {"build/cache", "build/node_modules"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velmora
