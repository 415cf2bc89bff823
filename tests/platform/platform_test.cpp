/*
 * Exercises text output, file copying and a folder probe against real files, since links, devices
 * and FIFOs are what these tests turn on. Each test builds its own TempTree, acts through the
 * platform interface, then inspects the disk independently with system calls or std::filesystem. A
 * returned SysError reads as true on failure, so ASSERT_FALSE around a call means it succeeded.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::TempTree;

TEST(TextFile, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  TempTree tree;
  std::string path = tree.MakeFile("out.txt", "previous");
  auto sink = CreateTextFile(path);
  sink->WriteLine("first");
  sink->WriteLine("");
  sink->WriteLine(std::string(100000, 'x'));  // beyond one buffer
  ASSERT_FALSE(sink->Finish());
  // WriteLine ends each line with CR LF, so the empty second line contributes just its own "\r\n".
  // The old content "previous" must be gone entirely.
  EXPECT_EQ(ReadBytes(path), "first\r\n\r\n" + std::string(100000, 'x') + "\r\n");
  // Counts the entries directly in the root: out.txt alone gives 1, and a leftover temporary file
  // would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(TextFile, ALinkIsWrittenThroughAndStays) {
  TempTree tree;
  std::string real = tree.MakeFile("real/list.txt", "old");
  std::string link = tree.Path("list.txt");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  auto sink = CreateTextFile(link);
  sink->WriteLine("new");
  ASSERT_FALSE(sink->Finish());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), "new\r\n");
}

TEST(TextFile, ADeviceIsWrittenToNeverReplaced) {
  // A null device of the test's own: a rename over it would leave a regular
  // file in its place (and over /dev/null, remove the system's).
  TempTree tree;
  std::string node = tree.Path("null");
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here (not root)";
  auto sink = CreateTextFile(node);
  sink->WriteLine("discarded");
  EXPECT_FALSE(sink->Finish());
  struct stat st;
  ASSERT_EQ(stat(node.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file left beside it";
}

TEST(TextFile, AFailedStreamIsReported) {
  // On Linux every write to /dev/full fails with ENOSPC, which gives a full disk on demand.
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  auto sink = CreateStreamSink(fd, "full");
  sink->WriteLine("x");
  SysError error = sink->Finish();
  EXPECT_EQ(error.error, ENOSPC);
  // A descriptor carries no name, so the error reports the label handed to CreateStreamSink.
  EXPECT_EQ(error.path, "full");
  close(fd);
}

TEST(FileCopier, ReplacesALinkAtTheDestinationInsteadOfWritingThroughIt) {
  TempTree tree;
  std::string src = tree.MakeFile("a.txt", "new");
  std::string other = tree.MakeFile("other.txt", "untouched");
  std::string dst = tree.Path("d/a.txt");
  tree.MakeFolder("d");
  // Opening d/a.txt for writing would follow this link and overwrite other.txt, so the copy has to
  // replace the link itself.
  ASSERT_EQ(symlink(other.c_str(), dst.c_str()), 0);
  EXPECT_FALSE(RealFileCopier().CopyFile(src, dst));
  EXPECT_EQ(ReadBytes(other), "untouched");
  EXPECT_EQ(ReadBytes(dst), "new");
  EXPECT_FALSE(std::filesystem::is_symlink(dst));
}

TEST(FileCopier, RefusesTheSameFileAndNonRegularSources) {
  TempTree tree;
  std::string src = tree.MakeFile("a.txt", "keep");
  // A hard link is a second path to the same inode, so comparing path strings would miss it;
  // truncating the destination would then empty the source.
  ASSERT_EQ(link(src.c_str(), tree.Path("hard.txt").c_str()), 0);
  EXPECT_EQ(RealFileCopier().CopyFile(src, tree.Path("hard.txt")).refusal, Refusal::kSameFile);
  EXPECT_EQ(RealFileCopier().CopyFile(src, src).refusal, Refusal::kSameFile);
  EXPECT_EQ(ReadBytes(src), "keep");
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
  EXPECT_EQ(RealFileCopier().CopyFile(tree.Path("fifo"), tree.Path("f2")).refusal,
            Refusal::kNotRegular)
      << "a FIFO is never opened for reading (it would hang)";
}

TEST(FileSystem, FolderHoldsDataLooksBelowButNotThroughLinks) {
  TempTree tree;
  tree.MakeFile("c/empty.txt", "");
  // A file of zero bytes does not count as data, so finding a file is not enough.
  EXPECT_FALSE(RealFileSystem().FolderHoldsData(tree.Path("c")));
  tree.MakeFile("elsewhere/big.bin", "data");
  ASSERT_EQ(symlink(tree.Path("elsewhere").c_str(), tree.Path("c/link").c_str()), 0);
  EXPECT_FALSE(RealFileSystem().FolderHoldsData(tree.Path("c")));
  // One byte two folders further down is enough to turn the answer.
  tree.MakeFile("c/deep/er/x.bin", "1");
  EXPECT_TRUE(RealFileSystem().FolderHoldsData(tree.Path("c")));
}

}  // namespace
}  // namespace velmora
