#include "platform/user_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <optional>

#include "platform/path.h"
#include "platform/settings_store.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::ScopedEnv;

TEST(FolderOfPath, Table) {
  struct Case {
    const char* path;
    const char* folder;
  };
  for (const Case& c : std::vector<Case>{
           {"/a/b/c.txt", "/a/b"},
           {"/a/b/", "/a/b"},
           {"/c.txt", "/"},  // a name in the root lies in "/", not in ""
           {"/", "/"},
           {"a/b", "a"},
           {"c.txt", "."},
           {"", "."},
       }) {
    EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
  }
}

TEST(XdgProgramFolder, AbsoluteValueElseBelowHome) {
  ScopedEnv home("HOME", "/home/u");
  struct Case {
    const char* data;
    const char* config;
    const char* data_folder;
    const char* config_folder;
  };
  for (const Case& c : std::vector<Case>{
           {"/x/data", "/x/config", "/x/data/Velmora", "/x/config/Velmora"},
           {nullptr, nullptr, "/home/u/.local/share/Velmora", "/home/u/.config/Velmora"},
           {"", "", "/home/u/.local/share/Velmora", "/home/u/.config/Velmora"},
           {"relative", "rel", "/home/u/.local/share/Velmora", "/home/u/.config/Velmora"},
       }) {
    ScopedEnv data("XDG_DATA_HOME", c.data);
    ScopedEnv config("XDG_CONFIG_HOME", c.config);
    EXPECT_EQ(DataFolder(), c.data_folder);
    EXPECT_EQ(ConfigFolder(), c.config_folder);
  }
}

// The program's own folders as another user would find them: in their
// folder, below it, through their link, in a folder anyone can write. Root
// plays the user, nobody the other user.
TEST(MakeOwnFolder, RefusesAFolderAnotherUserCanChange) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  testing::TempTree tree;
  auto folder = [&](const std::string& relative, mode_t mode, bool theirs = false) {
    std::string path = tree.MakeFolder(relative);
    chmod(path.c_str(), mode);
    if (theirs) {
      EXPECT_EQ(lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << std::strerror(errno);
    }
    return path;
  };
  folder("sticky", 01777);
  folder("sticky/mine", 0755);
  folder("theirs", 0755, true);
  folder("open", 0777);
  folder("group", 0775);
  ASSERT_EQ(chown(tree.Path("group").c_str(), 0, nobody->pw_gid), 0) << std::strerror(errno);
  folder("mine", 0700);
  ASSERT_EQ(symlink(tree.Path("mine").c_str(), tree.Path("sticky/their-link").c_str()), 0)
      << std::strerror(errno);
  ASSERT_EQ(lchown(tree.Path("sticky/their-link").c_str(), nobody->pw_uid, nobody->pw_gid), 0)
      << std::strerror(errno);
  ASSERT_EQ(symlink(tree.Path("mine").c_str(), tree.Path("sticky/my-link").c_str()), 0)
      << std::strerror(errno);
  struct Case {
    const char* folder;   // below the tree
    const char* refused;  // the folder named, below the tree; "" when made
  };
  for (const Case& c : std::vector<Case>{
           {"new/Velmora", ""},
           {"sticky/mine/Velmora", ""},  // a sticky folder above is safe, as /tmp is
           {"sticky/my-link/Velmora", ""},
           {"mine", ""},
           {"sticky", "sticky"},  // but not as the folder itself
           {"theirs", "theirs"},
           {"theirs/Velmora", "theirs"},
           {"open/Velmora", "open"},
           {"group/Velmora", "group"},
           {"sticky/their-link/Velmora", "sticky/their-link"},
       }) {
    SysError error = MakeOwnFolder(tree.Path(c.folder));
    if (*c.refused == 0) {
      EXPECT_FALSE(error) << c.folder << ": " << error.path;
      struct stat st;
      EXPECT_EQ(stat(tree.Path(c.folder).c_str(), &st), 0) << c.folder;
    } else {
      EXPECT_EQ(error.refusal, Refusal::kForeignFolder) << c.folder;
      EXPECT_EQ(error.path, tree.Path(c.refused)) << c.folder;
    }
  }

  // The settings file in another user's folder, where they planted a link
  // to a file of root's: refused, the file untouched.
  std::string victim = tree.MakeFile("victim", "precious");
  ASSERT_EQ(symlink(victim.c_str(), tree.Path("theirs/Velmora.ini").c_str()), 0)
      << std::strerror(errno);
  ASSERT_EQ(lchown(tree.Path("theirs/Velmora.ini").c_str(), nobody->pw_uid, nobody->pw_gid), 0)
      << std::strerror(errno);
  IniSettingsStore store(tree.Path("theirs/Velmora.ini"));
  SysError error = store.Write({{{"Path", "File"}, "/x"}});
  EXPECT_EQ(error.refusal, Refusal::kForeignFolder);
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
  EXPECT_EQ(store.Read("Path", "File"), std::nullopt);  // their settings are not read

  // A FIFO as the settings file, in their folder or in the user's own: the
  // start goes on with the defaults instead of waiting for a writer.
  for (const char* fifo : {"theirs/fifo/Velmora.ini", "mine/Velmora.ini"}) {
    tree.MakeFolder(FolderOfPath(fifo));
    ASSERT_EQ(mkfifo(tree.Path(fifo).c_str(), 0666), 0);
    if (fifo[0] == 't') {
      ASSERT_EQ(lchown(tree.Path(FolderOfPath(fifo)).c_str(), nobody->pw_uid, 0), 0)
          << std::strerror(errno);
    }
    IniSettingsStore planted(tree.Path(fifo));
    auto read = std::async(std::launch::async, [&] { return planted.Read("Path", "File"); });
    bool answered = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(answered) << fifo;
    if (!answered) {  // let the blocked reader go
      int writer = open(tree.Path(fifo).c_str(), O_WRONLY);
      close(writer);
    }
    EXPECT_EQ(read.get(), std::nullopt) << fifo;
  }
}

}  // namespace
}  // namespace velmora
