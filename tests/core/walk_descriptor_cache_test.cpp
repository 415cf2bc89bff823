// The walk's descriptor cache on real folders: beyond its budget it closes
// the folder used least recently, never one in use nor the start folder; a
// folder closed for the budget is opened again from the nearest open folder
// above, and only if it is still the same folder; a folder is closed once
// nothing keeps it open; nothing stays open at the end.
#include "core/walk_descriptor_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::OpenFdCount;
using testing::TempTree;

std::size_t Subfolders(const std::string& path) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path)) count += entry.is_directory();
  return count;
}

struct CacheCase {
  const char* label;
  std::size_t budget;
  // Steps, each applied as the walk reader applies it, then the budget kept:
  //   +F  open folder F from its open parent, pinned meanwhile (a read)
  //   ^F  pin F (opened again if it was closed)    -F  unpin F
  //   =F  F's files read (its subfolders still to be opened keep it open)
  //   ~F  F swapped for another folder of the same name
  const char* steps;
  const char* open_after;  // the folders open at the end, sorted
  int pin_error;           // of the last pin
};

class DescriptorCache : public ::testing::TestWithParam<CacheCase> {};

TEST_P(DescriptorCache, ClosesAndOpensAgainByItsRules) {
  const CacheCase& c = GetParam();
  TempTree tree;
  for (const char* folder : {"a/x/y", "b", "c", "d"}) tree.MakeFolder(folder);
  FileSystem& fs = RealFileSystem();
  int fds_before = OpenFdCount();
  std::map<std::string, WalkNodePtr> nodes;
  {
    WalkDescriptorCache cache(fs, c.budget);
    auto start = std::make_shared<WalkNode>();
    ASSERT_FALSE(fs.OpenHeld(tree.root(), start->folder));
    start->unopened_children = Subfolders(tree.root());
    std::list<WalkNodePtr> entry = WalkDescriptorCache::Entry(*start);
    cache.Add(entry);
    // A folder's node as its parent's read would make it (by device and
    // inode), the first time a step names it.
    auto node = [&](const std::string& name) {
      WalkNodePtr& made = nodes[name];
      if (made) return made;
      std::size_t slash = name.rfind('/');
      made = std::make_shared<WalkNode>();
      made->parent = slash == std::string::npos ? start : nodes.at(name.substr(0, slash));
      made->name = name.substr(slash + 1);
      made->folder.path = tree.Path(name);
      struct stat st {};
      EXPECT_EQ(lstat(made->folder.path.c_str(), &st), 0);
      made->folder.id = {st.st_dev, st.st_ino};
      return made;
    };
    int pin_error = 0;
    std::istringstream steps(c.steps);
    for (std::string step; steps >> step;) {
      WalkNode& at = *node(step.substr(1));
      switch (step[0]) {
        case '+': {
          WalkNode& parent = *at.parent;
          ASSERT_FALSE(cache.Pin(parent));
          HeldFolder opened;
          ASSERT_FALSE(fs.OpenHeldSubfolder(parent.folder, at.name, at.folder.id, opened));
          at.Adopt(opened);
          --parent.unopened_children;
          cache.Unpin(parent);
          std::list<WalkNodePtr> added = WalkDescriptorCache::Entry(at);
          cache.Add(added);
          at.unopened_children = Subfolders(at.folder.path);
          cache.MaybeClose(at);
          break;
        }
        case '^':
          pin_error = cache.Pin(at).error;
          break;
        case '-':
          cache.Unpin(at);
          break;
        case '=':
          at.files_done = true;
          cache.MaybeClose(at);
          break;
        case '~':
          ASSERT_EQ(rename(at.folder.path.c_str(), (at.folder.path + ".old").c_str()), 0);
          tree.MakeFolder(step.substr(1));
          break;
      }
      cache.KeepWithinBudget();
    }
    std::string open;
    std::size_t open_count = 1;  // the start folder
    for (const auto& [name, made] : nodes) {
      if (!made->folder.open) continue;
      open += (open.empty() ? "" : " ") + name;
      ++open_count;
    }
    EXPECT_EQ(open, c.open_after);
    EXPECT_EQ(pin_error, c.pin_error);
    EXPECT_TRUE(start->folder.open);
    EXPECT_EQ(cache.open(), open_count);
    cache.CloseAll();
    EXPECT_FALSE(start->folder.open);
  }
  nodes.clear();
  EXPECT_EQ(OpenFdCount(), fds_before);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DescriptorCache,
    ::testing::Values(
        // The start folder and two more: the third closes the one used
        // longest ago, and using one again makes it the last to go.
        CacheCase{"TheLeastRecentlyUsedFirst", 3, "+b +c +d", "c d", 0},
        CacheCase{"AFolderUsedAgainGoesLast", 3, "+b +c ^b -b +d", "b d", 0},
        // Opening a subfolder uses its parent first: the parent, which the
        // walk comes back to after the subfolder, goes first.
        CacheCase{"TheParentBeforeItsSubfolder", 3, "+a +a/x +b", "a/x b", 0},
        // Folders in use stay open beyond the budget; the start folder too.
        CacheCase{"PinnedFoldersStayBeyondTheBudget", 3, "+b +c ^b ^c +d", "b c", 0},
        CacheCase{"TheStartFolderAlone", 1, "+b +c", "", 0},
        // Closed for the budget, opened again through the nearest open
        // folder above, each level by name, within the budget.
        CacheCase{"OpenedAgainThroughClosedParents", 2, "+a +a/x +a/x/y ^a/x", "a/x", 0},
        // The same name, another folder: not opened, and it says so.
        CacheCase{"ASwappedFolderIsNotOpenedAgain", 2, "+a +a/x +b ~a/x ^a/x", "a", ESTALE},
        // Closed once nothing keeps it open, not while in use.
        CacheCase{"ClosedOnceDoneAndUnpinned", 4, "+b ^b =b", "b", 0},
        CacheCase{"ClosedWhenTheLastPinGoes", 4, "+b ^b ^b =b -b -b", "", 0},
        CacheCase{"KeptWhileASubfolderIsToBeOpened", 4, "+a =a", "a", 0},
        CacheCase{"ClosedOnceItsSubfoldersAreOpened", 4, "+a =a +a/x", "a/x", 0}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velmora
