// The page, the list file and the settings file meeting a full disk, a
// folder that cannot be written and a missing folder: a clear message that
// names the file and the reason, and the previous file left whole (each is
// written to a temporary file and renamed into place only when complete).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "core/error_message.h"
#include "faults/fault_support.h"
#include "output/all_file_list.h"
#include "output/html_page.h"
#include "platform/settings_store.h"
#include "platform/sys_error.h"
#include "settings/settings.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::FolderNames;
using testing::ReadBytes;
using testing::TempTree;

enum class Output { kPage, kList, kSettings };
enum class Fault { kFullDisk, kReadOnlyFolder, kMissingFolder };

const char* OutputName(Output o) {
  return o == Output::kPage ? "Page" : o == Output::kList ? "List" : "Settings";
}
const char* FaultName(Fault f) {
  return f == Fault::kFullDisk         ? "FullDisk"
         : f == Fault::kReadOnlyFolder ? "ReadOnlyFolder"
                                       : "MissingFolder";
}

// Writes the output kind from the listing of source into target; returns
// the message the user would see.
std::string WriteOutput(Output output, const std::string& source, const std::string& target) {
  Session session;
  testing::StartSession(session, source);
  switch (output) {
    case Output::kPage:
      return MakeFolderPage(session, target);
    case Output::kList: {
      AllFileList list;
      ListTree(session, list);
      SkipList unwritable;
      return SaveFileListTo(list, target, unwritable);
    }
    case Output::kSettings: {
      IniSettingsStore store(target);
      SysError error = MySaveSetting(session, store, 1);
      return error ? SysErrorText(error) : "";
    }
  }
  return "?";
}

class OutputFileFaults : public ::testing::TestWithParam<std::tuple<Output, Fault>> {};

TEST_P(OutputFileFaults, ClearMessagePreviousFileWhole) {
  auto [output, fault] = GetParam();
  TempTree tree;
  chmod(tree.root().c_str(), 0755);  // the user nobody walks it too
  // Enough entries that the output cannot fit in what is left of the disk.
  for (int i = 0; i < 40; ++i)
    tree.MakeFile("src/file-with-a-rather-long-name-" + std::to_string(i) + ".htm", "x");
  const std::string previous = "the previous file\r\n";

  std::string folder;
  std::string target;
  std::string named;  // what the message must name
  int reason = 0;
  std::unique_ptr<testing::SmallDisk> disk;
  bool as_nobody = false;
  switch (fault) {
    case Fault::kFullDisk:
      disk = std::make_unique<testing::SmallDisk>(tree.Path("disk"));
      if (!disk->ok()) GTEST_SKIP() << "no small disk can be made here: " << disk->error();
      folder = disk->path();
      target = folder + "/out";
      tree.MakeFile("disk/out", previous);
      disk->Fill();
      named = target;
      reason = ENOSPC;
      break;
    case Fault::kReadOnlyFolder:
      folder = tree.MakeFolder("ro");
      target = folder + "/out";
      tree.MakeFile("ro/out", previous);
      chmod(folder.c_str(), 0555);
      named = target;
      reason = EACCES;
      as_nobody = true;
      break;
    case Fault::kMissingFolder:
      if (output != Output::kList) {
        // The page's and the settings' folders are made when missing (the
        // program's own data and config folders, on the first run); they
        // fail only where the folder cannot be made.
        tree.MakeFile("plain", "a file, not a folder");
        folder = tree.Path("plain");
        target = folder + "/Velmora/out";
        named = output == Output::kPage ? target : folder;
        reason = ENOTDIR;
      } else {
        folder = tree.Path("missing");
        target = folder + "/out";
        named = target;
        reason = ENOENT;
      }
      break;
  }

  std::string source = tree.Path("src");
  std::string message =
      as_nobody ? testing::RunAsNobody([&] { return WriteOutput(output, source, target); })
                : WriteOutput(output, source, target);
  ASSERT_FALSE(message.empty()) << "the failure was not reported";
  ASSERT_NE(message[0], '!') << message;
  EXPECT_NE(message.find(named), std::string::npos) << message;
  EXPECT_NE(message.find(ErrorText(reason)), std::string::npos) << message;
  if (output == Output::kPage) {
    EXPECT_EQ(message.rfind(kPageFailMessage, 0), 0u) << message;
  }
  if (output == Output::kList) {
    EXPECT_EQ(message.rfind(kListSaveFailMessage, 0), 0u) << message;
  }

  if (fault == Fault::kMissingFolder) {
    EXPECT_NE(access(target.c_str(), F_OK), 0) << "something was written";
    if (output == Output::kList) {
      EXPECT_NE(access(folder.c_str(), F_OK), 0) << "the folder was made";
    }
  } else {
    EXPECT_EQ(ReadBytes(target), previous);
    // Nothing half-written is left behind.
    for (const std::string& name : FolderNames(folder)) {
      EXPECT_TRUE(name == "out" || name == "filler" || name == "out.lock") << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputFileFaults,
    ::testing::Combine(::testing::Values(Output::kPage, Output::kList, Output::kSettings),
                       ::testing::Values(Fault::kFullDisk, Fault::kReadOnlyFolder,
                                         Fault::kMissingFolder)),
    [](const auto& info) {
      return std::string(OutputName(std::get<0>(info.param))) + FaultName(std::get<1>(info.param));
    });

// The program's own folders are made when missing: the page file's data
// folder and the settings' config folder, on the first run. (The list goes
// only where the user's save box pointed, into a folder that exists.)
TEST(OutputFileFolders, ThePageFileAndTheSettingsMakeTheirOwnMissingFolders) {
  TempTree tree;
  tree.MakeFile("src/a.htm");
  const char* old_data = std::getenv("XDG_DATA_HOME");
  std::string saved_data = old_data ? old_data : "";
  setenv("XDG_DATA_HOME", tree.Path("data/share").c_str(), 1);
  Session session;
  testing::StartSession(session, tree.Path("src"));
  std::string page_problem = MakeFolderPage(session, PagePath());
  std::string page_path = PagePath();
  if (old_data)
    setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(page_problem, "");
  EXPECT_EQ(page_path, tree.Path("data/share/Velmora/tempHTML.html"));
  EXPECT_NE(ReadBytes(page_path).find("a.htm"), std::string::npos);

  IniSettingsStore store(tree.Path("config/Velmora/Velmora.ini"));
  EXPECT_FALSE(MySaveSetting(session, store, 0));
  EXPECT_EQ(store.Read("Path", "File"), tree.Path("src"));
}

// A name near the file system's limit of 255 bytes (84 Japanese characters
// take 252) is a name the user may pick: the temporary file beside it must
// not need a longer one.
TEST(OutputFileFaults, ANameNearTheNameLimitIsWritten) {
  TempTree tree;
  tree.MakeFile("src/a.htm");
  std::string name;
  for (int i = 0; i < 84; ++i) name += "\xe4\xb8\x80";  // 一
  Session session;
  testing::StartSession(session, tree.Path("src"));
  AllFileList list;
  ListTree(session, list);
  SkipList unwritable;
  EXPECT_EQ(SaveFileListTo(list, tree.Path(name), unwritable), "");
  EXPECT_EQ(ReadBytes(tree.Path(name)), tree.Path("src") + "   a.htm\r\n");
  EXPECT_EQ(MakeFolderPage(session, tree.Path(name)), "");
  EXPECT_EQ(FolderNames(tree.root()), (std::vector<std::string>{"src", name}));
}

// A stream that cannot take the list (standard output on a full disk).
TEST(OutputFileFaults, AFullStreamIsReportedByName) {
  int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here: " << std::strerror(errno);
  TempTree tree;
  tree.MakeFile("src/a.htm");
  Session session;
  testing::StartSession(session, tree.Path("src"));
  AllFileList list;
  ListTree(session, list);
  auto sink = CreateStreamSink(fd, "標準出力");
  SkipList unwritable;
  SaveFileList(list, *sink, unwritable);
  SysError error = sink->Finish();
  EXPECT_EQ(error.error, ENOSPC);
  EXPECT_EQ(error.path, "標準出力");
  close(fd);
}

}  // namespace
}  // namespace velmora
