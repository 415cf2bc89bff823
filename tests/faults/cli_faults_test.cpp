// The batch program meeting each fault: exit status 1 and the problem named
// on standard error when something was skipped or could not be done, 0 when
// what was left out is only what is never listed (hidden files, FIFOs,
// dangling links), 2 for bad usage. Permission cases run as the user nobody
// through setpriv, since root ignores permission bits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "copy/copy_tools.h"
#include "faults/fault_support.h"
#include "output/all_file_list.h"
#include "output/html_page.h"
#include "platform/output_file.h"
#include "platform/sys_error.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::CliCall;
using testing::CliRun;
using testing::TempTree;

struct Expect {
  int status = 1;
  std::vector<std::string> in_err;      // each must appear on standard error
  std::vector<std::string> not_in_err;  // none may appear
  bool check_out = false;
  std::string out;  // standard output, when check_out
};

// Builds the case in the tree (the source folder is tree/src) and says what
// the run must give. Returns "" or why the case cannot be made here.
using Setup = std::string (*)(const TempTree& tree, CliCall& call, Expect& expect);

struct CliCase {
  const char* label;
  Setup setup;
};
// Shown by its label, not as a dump of its bytes.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.label; }

class CliExitStatus : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliExitStatus, NamesTheProblem) {
  TempTree tree;
  chmod(tree.root().c_str(), 0755);
  tree.MakeFile("src/a.txt", "A");
  tree.MakeFolder("home");
  CliCall call;
  call.home = tree.Path("home");
  Expect expect;
  std::string cannot = GetParam().setup(tree, call, expect);
  if (!cannot.empty()) GTEST_SKIP() << cannot;
  CliRun run = testing::RunVelmoraCli(call);
  EXPECT_EQ(run.status, expect.status) << run.err;
  for (const std::string& text : expect.in_err)
    EXPECT_NE(run.err.find(text), std::string::npos) << "missing: " << text << "\n" << run.err;
  for (const std::string& text : expect.not_in_err)
    EXPECT_EQ(run.err.find(text), std::string::npos) << "unwanted: " << text << "\n" << run.err;
  if (expect.check_out) {
    EXPECT_EQ(run.out, expect.out);
  }
}

std::string Locked(const TempTree& tree, CliCall& call, Expect& expect, mode_t mode,
                   bool owned_by_user) {
  if (!owned_by_user && geteuid() != 0)
    return std::string("only root can give a folder to another user");
  tree.MakeFile("src/locked/x.txt");
  testing::GiveToNobody(tree.root());
  if (!owned_by_user) {
    EXPECT_EQ(lchown(tree.Path("src/locked").c_str(), 0, 0), 0) << std::strerror(errno);
  }
  chmod(tree.Path("src/locked").c_str(), mode);
  call.args = {"list", tree.Path("src")};
  call.as_nobody = true;
  expect.in_err = {tree.Path("src/locked") + ": " + ErrorText(EACCES), "1 件"};
  expect.check_out = true;
  expect.out = tree.Path("src") + "   a.txt\r\n";
  return "";
}

const CliCase kCases[] = {
    {"UnreadableFolder000",
     [](const TempTree& t, CliCall& c, Expect& e) { return Locked(t, c, e, 0000, true); }},
    {"UnsearchableFolder600",
     [](const TempTree& t, CliCall& c, Expect& e) { return Locked(t, c, e, 0600, true); }},
    {"UnreadableFolder711OfAnotherUser",
     [](const TempTree& t, CliCall& c, Expect& e) { return Locked(t, c, e, 0711, false); }},
    {"MissingFolder",
     [](const TempTree& t, CliCall& c, Expect& e) {
       c.args = {"tree-page", t.Path("none"), "--out", t.Path("p.html")};
       e.in_err = {t.Path("none") + ": " + ErrorText(ENOENT)};
       return std::string();
     }},
    {"CopyOntoItself",
     [](const TempTree& t, CliCall& c, Expect& e) {
       c.args = {"copy", t.Path("src"), t.Path("src")};
       e.in_err = {kCopyFailMessage, t.Path("src") + ": " + kCopyShutOutReason + "（1 件）"};
       e.not_in_err = {kCopyDoneMessage};
       return std::string();
     }},
    {"CopyOfNamesakes",
     [](const TempTree& t, CliCall& c, Expect& e) {
       t.MakeFile("src/x/n.txt", "X");
       t.MakeFile("src/y/n.txt", "Y");
       t.MakeFolder("dest");
       c.args = {"copy", t.Path("src"), t.Path("dest")};
       e.in_err = {kCopyReplacedMessage,
                   t.Path("src/x/n.txt") + ": " + ReplacedReason(t.Path("src/y/n.txt"))};
       e.not_in_err = {kCopyDoneMessage, kCopyFailMessage};
       return std::string();
     }},
    {"CopyIntoItsOwnSubfolder",
     [](const TempTree& t, CliCall& c, Expect& e) {
       t.MakeFile("src/sub/a.txt", "S");
       c.args = {"copy", t.Path("src"), t.Path("src/sub")};
       e.in_err = {kCopyFailMessage, t.Path("src/sub") + ": " + kCopyShutOutReason + "（1 件）"};
       e.not_in_err = {kCopyDoneMessage};
       return std::string();
     }},
    {"CopyIntoAForeignLinkInASharedFolder",
     [](const TempTree& t, CliCall& c, Expect& e) {
       if (geteuid() != 0) return std::string("needs root to play two users");
       t.MakeFolder("victim");
       std::string shared = t.MakeFolder("shared");
       chmod(shared.c_str(), 01777);
       std::filesystem::create_symlink(t.Path("victim"), shared + "/dest");
       EXPECT_EQ(lchown((shared + "/dest").c_str(), testing::NobodyUid(), testing::NobodyGid()), 0)
           << std::strerror(errno);
       c.args = {"copy", t.Path("src"), shared + "/dest"};
       e.in_err = {"コピー先のフォルダがありません: " + shared + "/dest: ", "他の利用者のリンク"};
       return std::string();
     }},
    {"CopyFromAnUnreadableFile",
     [](const TempTree& t, CliCall& c, Expect& e) {
       t.MakeFile("src/secret.txt", "S");
       t.MakeFolder("dest");
       testing::GiveToNobody(t.root());
       chmod(t.Path("src/secret.txt").c_str(), 0000);
       c.args = {"copy", t.Path("src"), t.Path("dest")};
       c.as_nobody = true;
       e.in_err = {kCopyFailMessage, t.Path("src/secret.txt") + ": " + ErrorText(EACCES)};
       e.not_in_err = {kCopyDoneMessage};
       return std::string();
     }},
    {"NameWithALineBreakInTheList",
     [](const TempTree& t, CliCall& c, Expect& e) {
       t.MakeFile("src/b\nc.txt");
       c.args = {"list", t.Path("src")};
       e.in_err = {t.Path("src/b\nc.txt")};
       e.check_out = true;
       e.out = t.Path("src") + "   a.txt\r\n";
       return std::string();
     }},
    {"ListOntoAFullStream",
     [](const TempTree& t, CliCall& c, Expect& e) {
       if (access("/dev/full", W_OK) != 0) return std::string("no /dev/full here");
       c.args = {"list", t.Path("src")};
       c.stdout_path = "/dev/full";
       e.in_err = {"標準出力: " + ErrorText(ENOSPC)};
       return std::string();
     }},
    {"PageIntoAReadOnlyFolder",
     [](const TempTree& t, CliCall& c, Expect& e) {
       t.MakeFile("ro/p.html", "previous");
       chmod(t.Path("ro").c_str(), 0555);
       c.args = {"folder-page", t.Path("src"), "--out", t.Path("ro/p.html")};
       c.as_nobody = true;
       e.in_err = {kPageFailMessage, t.Path("ro/p.html"), ErrorText(EACCES)};
       return std::string();
     }},
    {"ListIntoAMissingFolder",
     [](const TempTree& t, CliCall& c, Expect& e) {
       c.args = {"list", t.Path("src"), "--out", t.Path("missing/l.txt")};
       e.in_err = {kListSaveFailMessage, t.Path("missing/l.txt") + ": " + ErrorText(ENOENT)};
       return std::string();
     }},
    {"PageWhereItsFolderCannotBeMade",
     [](const TempTree& t, CliCall& c, Expect& e) {
       t.MakeFile("plain", "a file, not a folder");
       c.args = {"tree-page", t.Path("src"), "--out", t.Path("plain/p.html")};
       e.in_err = {kPageFailMessage, t.Path("plain/p.html") + ": " + ErrorText(ENOTDIR)};
       return std::string();
     }},
    {"NeverListedIsNoSkip",
     [](const TempTree& t, CliCall& c, Expect& e) {
       t.MakeFile("src/.hidden.txt");
       mkfifo(t.Path("src/fifo.txt").c_str(), 0644);
       std::filesystem::create_symlink("missing", t.Path("src/dangling.txt"));
       std::filesystem::create_symlink("loop.txt", t.Path("src/loop.txt"));
       std::filesystem::create_symlink("..", t.Path("src/up"));
       c.args = {"list", t.Path("src")};
       e.status = 0;
       e.check_out = true;
       e.out = t.Path("src") + "   a.txt\r\n";
       return std::string();
     }},
    {"FolderWithALeadingDashAfterTheEndOfOptions",
     [](const TempTree& t, CliCall& c, Expect& e) {
       t.MakeFile("-dash/f.txt");
       c.cwd = t.root();
       c.args = {"list", "--", "-dash"};
       e.status = 0;
       e.check_out = true;
       e.out = t.Path("-dash") + "   f.txt\r\n";
       return std::string();
     }},
    {"EmptyPatternListsNothing",
     [](const TempTree& t, CliCall& c, Expect& e) {
       c.args = {"list", t.Path("src"), "--pattern", ""};
       e.status = 0;
       e.check_out = true;
       e.out = "";
       return std::string();
     }},
    {"TwentyDigitDayCountIsBadUsage",
     [](const TempTree& t, CliCall& c, Expect& e) {
       c.args = {"list", t.Path("src"), "--days", "12345678901234567890", "0"};
       e.status = 2;
       e.in_err = {"--days"};
       return std::string();
     }},
};

INSTANTIATE_TEST_SUITE_P(Faults, CliExitStatus, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A start folder that cannot be read, for the commands that only open it
// before their walk reads it and for one that reads it at once: the same one
// line, exit 1, and nothing written. 600 opens but cannot be searched, so
// that only reading it tells.
TEST(CliStartFolder, ThatCannotBeReadIsNamedAndNothingIsWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  for (mode_t mode : {0000, 0300, 0600}) {
    for (const char* command : {"list", "tree-page", "folder-page"}) {
      TempTree tree;
      chmod(tree.root().c_str(), 0755);
      tree.MakeFile("src/a.txt", "A");
      tree.MakeFolder("home");
      testing::GiveToNobody(tree.root());
      chmod(tree.Path("src").c_str(), mode);
      CliCall call;
      call.home = tree.Path("home");
      call.as_nobody = true;
      call.args = {command, tree.Path("src"), "--out", tree.Path("out")};
      CliRun run = testing::RunVelmoraCli(call);
      char octal[8];
      std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
      std::string what = std::string(command) + " of a folder of mode " + octal;
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_EQ(run.err,
                "フォルダを開けません: " + tree.Path("src") + ": " + ErrorText(EACCES) + "\n")
          << what;
      EXPECT_FALSE(std::filesystem::exists(tree.Path("out"))) << what;
    }
  }
}

// A relative folder given from a working folder that was removed: the
// working folder cannot be read at any buffer size, which is said once.
TEST(CliWorkingFolder, ARemovedWorkingFolderIsAnError) {
  TempTree tree;
  tree.MakeFile("src/a.txt");
  tree.MakeFolder("gone");
  for (const char* command : {"list", "copy"}) {
    testing::ProgramCall call;
    call.cwd = tree.Path("gone");
    call.argv = {"sh", "-c", "rmdir ../gone && exec \"$0\" \"$@\"", VELMORA_CLI, command, "src"};
    if (std::string(command) == "copy") call.argv.push_back("dest");
    testing::ProgramRun run = testing::RunProgram(call);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("作業フォルダが読めません: " + ErrorText(ENOENT)), std::string::npos)
        << run.err;
    mkdir(tree.Path("gone").c_str(), 0755);
  }
}

// Durability, seen in the program's system calls: each temporary is synced
// before it is renamed over the output, and a copy's folder is synced after
// its renames (strace, where it is installed).
TEST(CliDurability, TemporariesAreSyncedBeforeTheRenameAndCopyFoldersAfter) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace here";
  TempTree tree;
  tree.MakeFile("src/a.txt", "A");
  tree.MakeFolder("out");
  struct Row {
    std::vector<std::string> args;
    bool folder_synced;
  } rows[] = {
      {{"list", tree.Path("src"), "--out", tree.Path("out/list.txt")}, false},
      {{"tree-page", tree.Path("src"), "--out", tree.Path("out/page.html")}, false},
      {{"copy", tree.Path("src"), tree.Path("out")}, true},
  };
  for (const Row& row : rows) {
    std::string log = tree.Path("strace.log");
    testing::ProgramCall call;
    call.argv = {
        "strace", "-f", "-qq",      "-e", "trace=openat,fsync,fdatasync,renameat,renameat2,rename",
        "-o",     log,  VELMORA_CLI};
    call.argv.insert(call.argv.end(), row.args.begin(), row.args.end());
    // A sanitizer build's leak check cannot run under ptrace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    call.env = {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
    testing::ProgramRun run = testing::RunProgram(call);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string text = testing::ReadBytes(log);
    // The temporary's descriptor, its fsync, then its rename.
    std::size_t created = text.find(std::string(kTempPrefix));
    ASSERT_NE(created, std::string::npos) << text;
    std::size_t equals = text.find(") = ", created);
    std::string fd = text.substr(equals + 4, text.find('\n', equals) - equals - 4);
    std::size_t synced = text.find("fsync(" + fd + ")", equals);
    std::size_t renamed = text.find("rename", equals);
    ASSERT_NE(synced, std::string::npos) << text;
    ASSERT_NE(renamed, std::string::npos) << text;
    EXPECT_LT(synced, renamed) << text;
    if (row.folder_synced) {
      std::size_t folder_open = text.find("\".\", O_RDONLY|O_CLOEXEC|O_DIRECTORY) = ", renamed);
      ASSERT_NE(folder_open, std::string::npos) << text;
      std::size_t at = text.find(") = ", folder_open) + 4;
      std::string folder_fd = text.substr(at, text.find('\n', at) - at);
      EXPECT_NE(text.find("fsync(" + folder_fd + ")", at), std::string::npos) << text;
    }
    unlink(log.c_str());
  }
}

// A full disk needs a mount of its own, so it is a test of its own.
TEST(CliFullDisk, PageOntoAFullDiskExitsOneAndKeepsThePreviousPage) {
  TempTree tree;
  tree.MakeFile("src/a.txt");
  testing::SmallDisk disk(tree.Path("disk"));
  if (!disk.ok()) GTEST_SKIP() << "no small disk can be made here: " << disk.error();
  tree.MakeFile("disk/p.html", "previous");
  disk.Fill();
  CliCall call;
  call.args = {"folder-page", tree.Path("src"), "--out", tree.Path("disk/p.html")};
  CliRun run = testing::RunVelmoraCli(call);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(tree.Path("disk/p.html") + ": " + ErrorText(ENOSPC)), std::string::npos)
      << run.err;
  EXPECT_EQ(testing::ReadBytes(tree.Path("disk/p.html")), "previous");
}

// The workbook goes to its temporary sheet by sheet while the walk runs,
// and a large sheet as it is compressed: a disk that fills up midway stops
// it with the file's name and the reason, and leaves the previous file
// whole and no temporary. Many small sheets, and one sheet of 9,000 rows.
TEST(CliFullDisk, WorkbookOntoAFullDiskExitsOneAndKeepsThePreviousFile) {
  for (const auto& [folders, files] : std::vector<std::pair<int, int>>{{300, 10}, {1, 9000}}) {
    TempTree tree;
    for (int folder = 0; folder < folders; ++folder) {
      for (int file = 0; file < files; ++file) {
        tree.MakeFile("src/d" + std::to_string(folder) + "/f" + std::to_string(file) + ".txt");
      }
    }
    testing::SmallDisk disk(tree.Path("disk"), "128k");
    if (!disk.ok()) GTEST_SKIP() << "no small disk can be made here: " << disk.error();
    tree.MakeFile("disk/book.xlsx", "previous");
    CliCall call;
    call.args = {"tree-sheets", tree.Path("src"), "--xlsx", tree.Path("disk/book.xlsx")};
    CliRun run = testing::RunVelmoraCli(call);
    EXPECT_EQ(run.status, 1) << files;
    EXPECT_NE(run.err.find(tree.Path("disk/book.xlsx")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(ErrorText(ENOSPC)), std::string::npos) << run.err;
    EXPECT_EQ(testing::ReadBytes(tree.Path("disk/book.xlsx")), "previous");
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path("disk"))) {
      EXPECT_EQ(entry.path().filename(), "book.xlsx") << entry.path();
    }
  }
}

}  // namespace
}  // namespace velmora
