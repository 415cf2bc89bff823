// Folders held open for a walk: a file's facts read through its open folder
// are exactly what its path gives, also at the kernel's path limit; a
// subfolder is opened from its open parent only while it is still the
// folder the parent's read found; nothing stays open once the holder goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::OpenFdCount;
using testing::TempTree;

HeldFolder Held(const std::string& path) {
  HeldFolder folder;
  EXPECT_FALSE(RealFileSystem().OpenHeld(path, folder)) << path;
  return folder;
}

void ExpectSameFacts(const HeldFolder& folder, const std::string& name) {
  FileSystem& fs = RealFileSystem();
  FileStat by_path;
  FileStat held;
  int path_error = fs.StatFile(folder.path + "/" + name, by_path);
  int held_error = fs.StatHeld(folder, name, held).error;
  EXPECT_EQ(held_error, path_error) << name;
  if (path_error == 0 && held_error == 0) {
    EXPECT_EQ(held.modified_sec, by_path.modified_sec) << name;
    EXPECT_EQ(held.size, by_path.size) << name;
    EXPECT_EQ(held.has_birth, by_path.has_birth) << name;
    EXPECT_EQ(held.birth_sec, by_path.birth_sec) << name;
    EXPECT_EQ(held.ino, by_path.ino) << name;
  }
}

const FolderEntry* Find(const std::vector<FolderEntry>& entries, const std::string& name) {
  for (const FolderEntry& entry : entries)
    if (entry.name == name) return &entry;
  return nullptr;
}

TEST(HeldFolders, FactsThroughTheHeldFolderAreThoseOfThePath) {
  TempTree tree;
  std::string path = tree.MakeFolder("f");
  tree.MakeFile("f/a.htm", "12345", 1700000000);
  tree.MakeFolder("f/sub");
  ASSERT_EQ(symlink("a.htm", tree.Path("f/link.htm").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", tree.Path("f/dangling.htm").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.Path("f/fifo").c_str(), 0644), 0);
  int fds_before = OpenFdCount();
  {
    HeldFolder folder = Held(path);
    std::vector<FolderEntry> entries;
    ASSERT_FALSE(RealFileSystem().ReadHeld(folder, entries));
    EXPECT_EQ(entries.size(), 5u);
    for (const char* name : {"a.htm", "link.htm", "dangling.htm", "fifo", "sub", "gone.htm", ""})
      ExpectSameFacts(folder, name);
    FileStat stat;
    ASSERT_FALSE(RealFileSystem().StatHeld(folder, "a.htm", stat));
    EXPECT_EQ(stat.size, 5);
    EXPECT_EQ(stat.modified_sec, 1700000000);
    // The subfolder's id is what opening it finds.
    const FolderEntry* sub = Find(entries, "sub");
    ASSERT_NE(sub, nullptr);
    struct stat st;
    ASSERT_EQ(lstat(tree.Path("f/sub").c_str(), &st), 0);
    EXPECT_EQ(sub->id, (FolderId{st.st_dev, st.st_ino}));
    HeldFolder opened;
    EXPECT_FALSE(RealFileSystem().OpenHeldSubfolder(folder, "sub", sub->id, opened));
    EXPECT_EQ(opened.path, tree.Path("f/sub"));
  }
  EXPECT_EQ(OpenFdCount(), fds_before);
}

// A subfolder that is no longer what its parent's read found: never opened.
struct SwapCase {
  const char* label;
  int error;
  void (*swap)(const TempTree& tree);
};

class SwappedSubfolder : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwappedSubfolder, IsNotOpened) {
  TempTree tree;
  tree.MakeFile("f/sub/inside.txt");
  tree.MakeFile("outside/secret.txt");
  HeldFolder folder = Held(tree.Path("f"));
  std::vector<FolderEntry> entries;
  ASSERT_FALSE(RealFileSystem().ReadHeld(folder, entries));
  const FolderEntry* sub = Find(entries, "sub");
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->kind, EntryKind::kFolder);
  GetParam().swap(tree);
  HeldFolder opened;
  SysError error = RealFileSystem().OpenHeldSubfolder(folder, "sub", sub->id, opened);
  EXPECT_EQ(error.error, GetParam().error);
  EXPECT_EQ(error.path, tree.Path("f/sub"));
  EXPECT_FALSE(opened.open);
  EXPECT_FALSE(opened.fd.Valid());
  EXPECT_TRUE(IsSwappedFolderError(error.error));
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SwappedSubfolder,
    ::testing::Values(
        SwapCase{"ForALinkToAFolderOutside", ENOTDIR,
                 [](const TempTree& t) {
                   ASSERT_EQ(rename(t.Path("f/sub").c_str(), t.Path("old").c_str()), 0);
                   ASSERT_EQ(symlink(t.Path("outside").c_str(), t.Path("f/sub").c_str()), 0);
                 }},
        SwapCase{"ForAnotherFolder", ESTALE,
                 [](const TempTree& t) {
                   ASSERT_EQ(rename(t.Path("f/sub").c_str(), t.Path("old").c_str()), 0);
                   ASSERT_EQ(rename(t.Path("outside").c_str(), t.Path("f/sub").c_str()), 0);
                 }},
        SwapCase{"ForAFile", ENOTDIR,
                 [](const TempTree& t) {
                   ASSERT_EQ(rename(t.Path("f/sub").c_str(), t.Path("old").c_str()), 0);
                   t.MakeFile("f/sub", "x");
                 }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HeldFolders, PathsAtTheKernelLimitFailAsTheyAlwaysDid) {
  TempTree tree;
  // Folders of 200 bytes nested until the path is a little short of
  // PATH_MAX, so that names of up to 255 bytes reach past it.
  std::string path = tree.root();
  const std::string part(200, 'd');
  while (path.size() + 1 + part.size() < PATH_MAX - 40) {
    path += "/" + part;
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  }
  FileSystem& fs = RealFileSystem();
  HeldFolder folder = Held(path);
  for (std::size_t total : {std::size_t{PATH_MAX} - 2, std::size_t{PATH_MAX} - 1,
                            std::size_t{PATH_MAX}, std::size_t{PATH_MAX} + 1}) {
    // A file and a folder whose whole paths are total bytes long, made from
    // the open folder since such a path cannot be used as a whole.
    const std::string name(total - path.size() - 1, 'n');
    const std::string sub(total - path.size() - 1, 's');
    int file = openat(folder.fd.Get(), name.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    close(file);
    ASSERT_EQ(mkdirat(folder.fd.Get(), sub.c_str(), 0755), 0);

    ExpectSameFacts(folder, name);
    FileStat stat;
    EXPECT_EQ(fs.StatHeld(folder, name, stat).error, total < PATH_MAX ? 0 : ENAMETOOLONG) << total;
    // The subfolder is opened from its held parent, with the result its
    // whole path gives.
    std::vector<FolderEntry> path_entries;
    int path_error = fs.ReadFolder(path + "/" + sub, path_entries);
    HeldFolder opened;
    int held_error = fs.OpenHeldSubfolder(folder, sub, FolderId{}, opened).error;
    EXPECT_EQ(held_error, path_error) << total;
    EXPECT_EQ(held_error, total < PATH_MAX ? 0 : ENAMETOOLONG) << total;
  }
}

TEST(HeldFolders, AnEmptyPathIsNoFolder) {
  FileSystem& fs = RealFileSystem();
  std::vector<FolderEntry> entries;
  EXPECT_EQ(fs.ReadFolder("", entries), ENOENT);
  HeldFolder folder;
  EXPECT_EQ(fs.OpenHeld("", folder).error, ENOENT);
  EXPECT_FALSE(folder.open);
}

}  // namespace
}  // namespace velmora
