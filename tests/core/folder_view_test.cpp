/*
 * Runs FolderView on real temporary folders and pins what follows from a folder or pattern change.
 * A successful folder change refreshes the subfolder list, the file list and Text1 together, while
 * a failed one leaves path and text alone. A pattern change relists the files and tells the
 * listener. File facts are read by bare name within the current folder, so each test sets the
 * folder first.
 */
#include "core/folder_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::LocalEpoch;
using testing::TempTree;

// Copies the names in index order, so comparing the result checks the sorting as well as the
// content.
std::vector<std::string> File1Names(const FolderView& view) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < view.File1Count(); ++i) names.emplace_back(view.File1Entry(i));
  return names;
}

// Unlike the file entries, which are bare names, these are full paths.
std::vector<std::string> Dir1Names(const FolderView& view) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < view.Dir1SubfolderCount(); ++i)
    names.push_back(view.Dir1Subfolder(i));
  return names;
}

TEST(FolderView, ListsVisibleFilesAndFoldersInFoldedOrder) {
  TempTree tree;
  tree.MakeFile("b.htm");
  tree.MakeFile("A.htm");
  tree.MakeFile(".hidden.htm");
  tree.MakeFile("Sub/x.txt");
  tree.MakeFolder("alpha");
  tree.MakeFolder(".git");
  // The FIFO matches the pattern but is not a regular file, so it must stay out. Of the links, the
  // one to a file is listed under its own name and the dangling one is dropped.
  ASSERT_EQ(mkfifo(tree.Path("fifo.htm").c_str(), 0644), 0);
  ASSERT_EQ(symlink(tree.Path("b.htm").c_str(), tree.Path("link.htm").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("nowhere").c_str(), tree.Path("dangling.htm").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("alpha").c_str(), tree.Path("Beta").c_str()), 0);

  FolderView view;
  view.SetFile1Pattern("*.*");
  ASSERT_EQ(view.SetDir1Folder(tree.root()), 0);
  EXPECT_EQ(File1Names(view), (std::vector<std::string>{"A.htm", "b.htm", "link.htm"}));
  // Byte order would put Beta and Sub before alpha; folding case puts alpha first.
  EXPECT_EQ(Dir1Names(view),
            (std::vector<std::string>{tree.Path("alpha"), tree.Path("Beta"), tree.Path("Sub")}));
  EXPECT_FALSE(view.Dir1SubfolderIsLink(0));
  EXPECT_TRUE(view.Dir1SubfolderIsLink(1)) << "a link to a folder is shown, flagged";
}

TEST(FolderView, FolderChangeRuleMovesFile1AndText1) {
  TempTree tree;
  tree.MakeFile("one/a.htm");
  tree.MakeFile("two/b.htm");
  FolderView view;
  view.SetFile1Pattern("*.*");
  ASSERT_EQ(view.SetDir1Folder(tree.Path("one")), 0);
  view.SetText1("typed by the user");
  ASSERT_EQ(view.SetDir1Folder(tree.Path("two")), 0);
  EXPECT_EQ(view.File1Folder(), tree.Path("two"));
  EXPECT_EQ(view.Text1(), tree.Path("two")) << "the next folder change overwrites Text1";
  EXPECT_EQ(File1Names(view), std::vector<std::string>{"b.htm"});
}

TEST(FolderView, FailedFolderChangeKeepsTheView) {
  TempTree tree;
  tree.MakeFile("a.htm");
  FolderView view;
  ASSERT_EQ(view.SetDir1Folder(tree.root()), 0);
  EXPECT_EQ(view.SetDir1Folder(tree.Path("missing")), ENOENT);
  // The path exists but is a file, so the error differs from that of a missing path.
  EXPECT_EQ(view.SetDir1Folder(tree.Path("a.htm")), ENOTDIR);
  EXPECT_EQ(view.Dir1Path(), tree.root());
  EXPECT_EQ(view.Text1(), tree.root());
}

TEST(FolderView, PatternRuleFollowsEveryKeystroke) {
  TempTree tree;
  tree.MakeFile("a.x");
  tree.MakeFile("b.");
  tree.MakeFile("c.y");
  FolderView view;
  ASSERT_EQ(view.SetDir1Folder(tree.root()), 0);
  std::vector<std::string> patterns;
  std::vector<std::size_t> counts;
  // Set after the folder change, so only the three keystrokes are recorded. The callback reads the
  // view itself, so pattern and list must both be up to date when it is called.
  view.SetListener([&](FolderView::Change change) {
    if (change == FolderView::Change::kFile1) {
      patterns.push_back(view.File1Pattern());
      counts.push_back(view.File1Count());
    }
  });
  for (const char* typed : {"*", "*.", "*.x"}) view.SetStrFilterText(typed);
  EXPECT_EQ(patterns, (std::vector<std::string>{"*", "*.", "*.x"}));
  // "*" takes all three names, "*." only "b." with its final dot, and "*.x" only "a.x".
  EXPECT_EQ(counts, (std::vector<std::size_t>{3, 1, 1}));
  EXPECT_EQ(File1Names(view), std::vector<std::string>{"a.x"});
}

TEST(FolderView, GetFileDataReadsTheFactsOfOneFile) {
  TempTree tree;
  tree.MakeFile("a.htm", "12345", LocalEpoch(2026, 1, 5, 4, 3, 9));
  tree.MakeFile("b.htm", "", LocalEpoch(2026, 2, 1));
  FolderView view;
  view.SetFile1Pattern("*.*");
  ASSERT_EQ(view.SetDir1Folder(tree.root()), 0);
  ASSERT_EQ(view.GetFileData("a.htm"), 0);
  EXPECT_EQ(view.facts.myModify, "2026/01/05 4:03:09");
  EXPECT_EQ(view.facts.mySize, "5");
  ASSERT_EQ(view.GetFileData("b.htm"), 0);
  // The file's time is midnight, so the text holds the date alone.
  EXPECT_EQ(view.facts.myModify, "2026/02/01");
  EXPECT_EQ(view.facts.mySize, "0");
  // A vanished file fails and leaves the facts of the last read.
  unlink(tree.Path("a.htm").c_str());
  EXPECT_EQ(view.GetFileData("a.htm"), ENOENT);
  // This is the date of b.htm, the last file read with success.
  EXPECT_EQ(view.facts.myModify, "2026/02/01");
}

TEST(FolderView, FullFilePathJoinsWithOneSlash) {
  TempTree tree;
  tree.MakeFile("a.htm");
  FolderView view;
  ASSERT_EQ(view.SetDir1Folder(tree.root()), 0);
  // Stops the test on an empty list, since the next line reads entry 0.
  ASSERT_EQ(view.File1Count(), 1u);
  EXPECT_EQ(view.FullFilePath(0), tree.Path("a.htm"));
  // At the root the folder already ends in its slash.
  ASSERT_EQ(view.SetDir1Folder("/"), 0);
  // The files at the root differ between machines, so each is checked against its own name: x must
  // give "/x", not "//x".
  for (std::size_t i = 0; i < view.File1Count(); ++i)
    EXPECT_EQ(view.FullFilePath(i), "/" + std::string(view.File1Entry(i)));
}

}  // namespace
}  // namespace velmora
