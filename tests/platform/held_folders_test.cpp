// Folders held open for a walk: a file's facts read through its open folder
// are exactly what its path gives, also at the kernel's path limit, and
// nothing stays open once released.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::OpenFdCount;
using testing::TempTree;

void ExpectSameFacts(FileSystem& fs, const std::string& folder, const std::string& name) {
  FileStat by_path;
  FileStat held;
  int path_error = fs.StatFile(folder + "/" + name, by_path);
  int held_error = fs.StatFileIn(folder, name, held);
  EXPECT_EQ(held_error, path_error) << name;
  if (path_error == 0 && held_error == 0) {
    EXPECT_EQ(held.modified_sec, by_path.modified_sec) << name;
    EXPECT_EQ(held.size, by_path.size) << name;
    EXPECT_EQ(held.has_birth, by_path.has_birth) << name;
    EXPECT_EQ(held.birth_sec, by_path.birth_sec) << name;
  }
}

TEST(HeldFolders, FactsThroughTheHeldFolderAreThoseOfThePath) {
  TempTree tree;
  std::string folder = tree.MakeFolder("f");
  tree.MakeFile("f/a.htm", "12345", 1700000000);
  tree.MakeFolder("f/sub");
  ASSERT_EQ(symlink("a.htm", tree.Path("f/link.htm").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", tree.Path("f/dangling.htm").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.Path("f/fifo").c_str(), 0644), 0);
  FileSystem& fs = RealFileSystem();
  int fds_before = OpenFdCount();
  std::vector<FolderEntry> entries;
  ASSERT_EQ(fs.ReadAndHoldFolder(folder, entries), 0);
  EXPECT_EQ(entries.size(), 5u);
  for (const char* name : {"a.htm", "link.htm", "dangling.htm", "fifo", "sub", "gone.htm", ""})
    ExpectSameFacts(fs, folder, name);
  FileStat stat;
  ASSERT_EQ(fs.StatFileIn(folder, "a.htm", stat), 0);
  EXPECT_EQ(stat.size, 5);
  EXPECT_EQ(stat.modified_sec, 1700000000);
  fs.ReleaseFolders();
  EXPECT_EQ(OpenFdCount(), fds_before);
  ExpectSameFacts(fs, folder, "a.htm");
}

TEST(HeldFolders, PathsAtTheKernelLimitFailAsTheyAlwaysDid) {
  TempTree tree;
  // Folders of 200 bytes nested until the path is a little short of
  // PATH_MAX, so that names of up to 255 bytes reach past it.
  std::string folder = tree.root();
  const std::string part(200, 'd');
  while (folder.size() + 1 + part.size() < PATH_MAX - 40) {
    folder += "/" + part;
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  }
  FileSystem& fs = RealFileSystem();
  std::vector<FolderEntry> entries;
  for (std::size_t total : {std::size_t{PATH_MAX} - 2, std::size_t{PATH_MAX} - 1,
                            std::size_t{PATH_MAX}, std::size_t{PATH_MAX} + 1}) {
    // A file and a folder whose whole paths are total bytes long, made from
    // the open folder since such a path cannot be used as a whole.
    const std::string name(total - folder.size() - 1, 'n');
    const std::string sub(total - folder.size() - 1, 's');
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    close(file);
    ASSERT_EQ(mkdirat(fd, sub.c_str(), 0755), 0);
    close(fd);

    ASSERT_EQ(fs.ReadAndHoldFolder(folder, entries), 0);
    ExpectSameFacts(fs, folder, name);
    FileStat stat;
    EXPECT_EQ(fs.StatFileIn(folder, name, stat), total < PATH_MAX ? 0 : ENAMETOOLONG) << total;
    // The subfolder is opened from its held parent, with the result its
    // whole path gives.
    std::vector<FolderEntry> path_entries;
    int path_error = fs.ReadFolder(folder + "/" + sub, path_entries);
    int held_error = fs.ReadAndHoldFolder(folder + "/" + sub, entries);
    EXPECT_EQ(held_error, path_error) << total;
    EXPECT_EQ(held_error, total < PATH_MAX ? 0 : ENAMETOOLONG) << total;
  }
  fs.ReleaseFolders();
}

TEST(HeldFolders, AnEmptyPathIsNoFolder) {
  FileSystem& fs = RealFileSystem();
  std::vector<FolderEntry> entries;
  EXPECT_EQ(fs.ReadFolder("", entries), ENOENT);
  EXPECT_EQ(fs.ReadAndHoldFolder("", entries), ENOENT);
  fs.ReleaseFolders();
}

}  // namespace
}  // namespace velmora
