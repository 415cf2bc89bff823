// A walk over the real file system holds its folders open and reads each
// from its open parent; what it collects is what a file system that holds
// nothing (every folder and file reached by its path) gives, and it leaves
// no folder open, also when cancelled.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/walk.h"
#include "support/path_file_system.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::OpenFdCount;
using testing::TempTree;

std::vector<std::string> Collected(Session& session, const std::string& start) {
  session.lists.Clear();
  session.skips.Clear();
  WalkToHtmlLists(session, start);
  std::vector<std::string> out;
  for (std::size_t k = 0; k < session.lists.Count(); ++k)
    out.push_back(session.lists.List3(k) + "|" + session.lists.List2(k));
  for (const Skip& skip : session.skips.items()) out.push_back("skip " + skip.path);
  return out;
}

TEST(HeldWalk, CollectsWhatPathsGiveAtEveryDepthAndLeavesNothingOpen) {
  TempTree tree;
  // A chain 40 folders deep with side branches, files at every level and a
  // link to a folder.
  std::string chain;
  for (int depth = 0; depth < 40; ++depth) {
    chain += (chain.empty() ? "" : "/") + std::string("L") + std::to_string(depth);
    tree.MakeFile(chain + "/a.htm");
    tree.MakeFile(chain + "/side" + std::to_string(depth % 3) + "/b.htm");
  }
  ASSERT_EQ(symlink(tree.Path("L0").c_str(), tree.Path("L0/L1/up").c_str()), 0);
  tree.MakeFile("Z/c.htm");

  Session held;
  held.view.SetStrFilterText("*.*");
  testing::PathFileSystem path_only;
  Session by_path(path_only);
  by_path.view.SetStrFilterText("*.*");
  int fds_before = OpenFdCount();
  std::vector<std::string> got = Collected(held, tree.root());
  EXPECT_EQ(OpenFdCount(), fds_before);
  EXPECT_EQ(got, Collected(by_path, tree.root()));
  EXPECT_EQ(got.size(), 40u * 2 + 1);
  EXPECT_EQ(held.view.Dir1Path(), tree.root());

  // A cancelled walk releases its folders too.
  held.yield = [&] { held.frame.gblnCancelFlag = true; };
  Collected(held, tree.root());
  EXPECT_EQ(OpenFdCount(), fds_before);
}

}  // namespace
}  // namespace velmora
