/*
 * Runs the copy command on real files in a temporary tree and checks both what arrives on disk and
 * what the report says. A test fills src, and sometimes dest, before the fixture's Run points the
 * session at src, sets the pattern and starts the command. The command fills the shared list and
 * returns the report. Two kinds of copy are covered: all listed files side by side, and pages
 * together with their companion folders.
 */
#include "copy/copy_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::LocalEpoch;
using testing::ReadBytes;
using testing::TempTree;

class CopyTest : public ::testing::Test {
 protected:
  // Needs src to exist already, as choosing the folder must return 0. EXPECT is used because
  // ASSERT returns without a value and would not compile in a function that returns a report. dest
  // may exist beforehand with files in it.
  CopyReport Run(CopyKind kind, const std::string& pattern = "*.*") {
    EXPECT_EQ(session.view.SetDir1Folder(tree.Path("src")), 0);
    session.view.SetStrFilterText(pattern);
    return RunCopyCommand(session, list, kind, tree.MakeFolder("dest"), RealFileSystem(),
                          RealFileCopier());
  }
  // symlink_status does not follow links, so a dangling link counts as existing too.
  bool Exists(const std::string& relative) {
    return std::filesystem::exists(std::filesystem::symlink_status(tree.Path(relative)));
  }
  // Declared first and so destroyed last, after the session and the list that work on it.
  TempTree tree;
  Session session;
  AllFileList list;
};

TEST_F(CopyTest, CopiesEveryListedFileSideBySideTheLaterOneWinning) {
  tree.MakeFile("src/a/same.txt", "first");
  tree.MakeFile("src/b/same.txt", "second");
  tree.MakeFile("src/page.files/inner.png", "png");
  tree.MakeFile("dest/same.txt", "existing");
  CopyReport report = Run(CopyKind::kListedFiles);
  // The earlier copy is lost: said instead of the plain success message.
  ASSERT_EQ(report.replaced.size(), 1u);
  // The lost source comes first, the one that took its place second. The file that was in dest
  // before the command is overwritten as well, but gets no entry.
  EXPECT_EQ(report.replaced[0],
            std::make_pair(tree.Path("src/a/same.txt"), tree.Path("src/b/same.txt")));
  EXPECT_TRUE(report.failures.empty()) << report.Message();
  EXPECT_EQ(report.Message(), std::string(kCopyReplacedMessage) + "（1 件）\n" +
                                  tree.Path("src/a/same.txt") + ": " +
                                  ReplacedReason(tree.Path("src/b/same.txt")));
  EXPECT_EQ(ReadBytes(tree.Path("dest/same.txt")), "second");
  EXPECT_EQ(ReadBytes(tree.Path("dest/inner.png")), "png")
      << "files in companion folders are copied like any other";
  // Both files called same.txt count, so three are listed although dest ends up with two.
  EXPECT_EQ(list.Count(), 3u) << "the command leaves the new list";
  EXPECT_FALSE(session.frame.Command3Visible());
}

TEST_F(CopyTest, KeepsModificationTimeAndPermissionBits) {
  std::string src = tree.MakeFile("src/run.sh", "#!/bin/sh\n", LocalEpoch(2020, 5, 6, 7, 8, 9));
  ASSERT_EQ(chmod(src.c_str(), 0750), 0);
  Run(CopyKind::kListedFiles);
  struct stat st;
  ASSERT_EQ(stat(tree.Path("dest/run.sh").c_str(), &st), 0);
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(st.st_mtim.tv_sec, LocalEpoch(2020, 5, 6, 7, 8, 9));
}

TEST_F(CopyTest, PagesComeWithTheFilesDirectlyInTheirCompanionFolder) {
  tree.MakeFile("src/page.htm", "page");
  tree.MakeFile("src/page.files/a.css", "css");
  tree.MakeFile("src/page.files/.hidden", "h");
  tree.MakeFile("src/page.files/deep/b.png", "png");
  tree.MakeFile("src/empty.htm", "e");
  tree.MakeFile("src/empty.files/zero.css", "");  // size 0: no companion
  tree.MakeFile("src/Caps.FILES/x.htm", "x");     // the test is case-sensitive
  tree.MakeFile("dest/page.files/a.css", "old");  // an existing companion is used
  CopyReport report = Run(CopyKind::kListedPages, "*.htm");
  EXPECT_EQ(report.Message(), kCopyDoneMessage);
  EXPECT_EQ(ReadBytes(tree.Path("dest/page.htm")), "page");
  EXPECT_EQ(ReadBytes(tree.Path("dest/page.files/a.css")), "css");
  EXPECT_FALSE(Exists("dest/page.files/.hidden"));
  EXPECT_FALSE(Exists("dest/page.files/deep"));
  EXPECT_FALSE(Exists("dest/page.files/b.png"));
  EXPECT_TRUE(Exists("dest/empty.htm"));
  EXPECT_FALSE(Exists("dest/empty.files"));
  // x.htm is listed as a page of its own, so it lands directly in dest.
  EXPECT_EQ(ReadBytes(tree.Path("dest/x.htm")), "x") << ".FILES is not .files";
}

TEST_F(CopyTest, ACompanionFolderFoundOnlyBelowCountsForTheSizeTest) {
  tree.MakeFile("src/p.htm", "p");
  tree.MakeFile("src/p.files/deep/data.bin", "data");
  Run(CopyKind::kListedPages, "*.htm");
  // The size test looks at any depth, while the copy takes only files directly inside. p.files is
  // therefore made although its only data, in deep, is not copied.
  EXPECT_TRUE(Exists("dest/p.files")) << "data below it makes it a companion";
  EXPECT_FALSE(Exists("dest/p.files/deep"));
}

TEST_F(CopyTest, ACopyOntoItselfIsNamedNotReportedAsSuccess) {
  tree.MakeFile("src/a.txt", "keep");
  ASSERT_EQ(session.view.SetDir1Folder(tree.Path("src")), 0);
  session.view.SetStrFilterText("*.*");
  // Called directly because Run always copies to dest, and here source and destination must be the
  // same folder.
  CopyReport report = RunCopyCommand(session, list, CopyKind::kListedFiles, tree.Path("src"),
                                     RealFileSystem(), RealFileCopier());
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures.items()[0].path, tree.Path("src"));
  EXPECT_EQ(report.failures.items()[0].reason.rfind(kCopyShutOutReason, 0), 0u);
  EXPECT_EQ(report.Message().rfind(kCopyFailMessage, 0), 0u);
  // Opening the destination for writing before noticing that it is the source would have emptied
  // this file.
  EXPECT_EQ(ReadBytes(tree.Path("src/a.txt")), "keep");
}

TEST(PageBaseName, DropsTheLastFourCharacters) {
  // Four characters go whatever they are: page.html has nine and keeps five, dot included. A name
  // shorter than four gives an empty string.
  EXPECT_EQ(PageBaseName("page.htm"), "page");
  EXPECT_EQ(PageBaseName("page.html"), "page.");
  EXPECT_EQ(PageBaseName("ab"), "");
}

}  // namespace
}  // namespace velmora
