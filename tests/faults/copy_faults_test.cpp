// Copies that must not do harm: onto the source itself (directly, through a
// hard link or a symbolic link), onto a link to an unrelated file, into a
// full disk, from a file that cannot be read, with a companion folder that
// is a link or a plain file, from a name that turned into a FIFO or a
// device after it was listed, through another user's link, from a file
// that changes while it is read, and from a tree deeper than the
// descriptor limit. Sources and unrelated files never change, a
// destination file is replaced whole or left whole, every file not copied
// is named, and the success message comes only when all were copied.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "copy/copy_tools.h"
#include "faults/fault_support.h"
#include "platform/sys_error.h"
#include "platform/unique_fd.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::FolderNames;
using testing::ReadBytes;
using testing::TempTree;
using Names = std::vector<std::string>;

std::string Failures(const CopyReport& report) {
  std::string text;
  for (const Skip& skip : report.failures.items()) text += skip.path + ": " + skip.reason + "\n";
  return text;
}

CopyReport RunCopy(const std::string& src, const std::string& dest, CopyKind kind) {
  Session session;
  testing::StartSession(session, src);
  AllFileList list;
  return RunCopyCommand(session, list, kind, dest, RealFileSystem(), RealFileCopier());
}

bool IsFailMessage(const CopyReport& report) {
  return report.Message().rfind(kCopyFailMessage, 0) == 0;
}

// The destination is the source folder: nothing in it is read as a source,
// which the report says once.
TEST(CopyFaults, OntoItselfTheFolderNamedOnceNothingChanged) {
  for (CopyKind kind : {CopyKind::kListedFiles, CopyKind::kListedPages}) {
    TempTree tree;
    std::string src = tree.MakeFolder("src");
    tree.MakeFile("src/a.htm", "A");
    tree.MakeFile("src/b.txt", "B");
    CopyReport report = RunCopy(src, src, kind);
    EXPECT_EQ(Failures(report), src + ": " + kCopyShutOutReason + "（2 件）\n");
    EXPECT_TRUE(IsFailMessage(report)) << report.Message();
    EXPECT_EQ(ReadBytes(src + "/a.htm"), "A");
    EXPECT_EQ(ReadBytes(src + "/b.txt"), "B");
    EXPECT_EQ(FolderNames(src), (Names{"a.htm", "b.txt"}));
  }
}

TEST(CopyFaults, OntoAHardLinkOrASymbolicLinkOfTheSourceNamedSourceWhole) {
  TempTree tree;
  std::string src = tree.MakeFolder("src");
  std::string dest = tree.MakeFolder("dest");
  tree.MakeFile("src/hard.txt", "HARD");
  tree.MakeFile("src/soft.txt", "SOFT");
  ASSERT_EQ(link((src + "/hard.txt").c_str(), (dest + "/hard.txt").c_str()), 0);
  std::filesystem::create_symlink(src + "/soft.txt", dest + "/soft.txt");
  CopyReport report = RunCopy(src, dest, CopyKind::kListedFiles);
  EXPECT_EQ(Failures(report), src + "/hard.txt: " + "コピー元とコピー先が同じファイルです\n" + src +
                                  "/soft.txt: " + "コピー元とコピー先が同じファイルです\n");
  EXPECT_TRUE(IsFailMessage(report));
  EXPECT_EQ(ReadBytes(src + "/hard.txt"), "HARD");
  EXPECT_EQ(ReadBytes(src + "/soft.txt"), "SOFT");
  EXPECT_TRUE(std::filesystem::is_symlink(dest + "/soft.txt"));
}

TEST(CopyFaults, OntoALinkToAnUnrelatedFileTheLinkIsReplacedNotWrittenThrough) {
  TempTree tree;
  std::string src = tree.MakeFolder("src");
  std::string dest = tree.MakeFolder("dest");
  tree.MakeFile("src/a.htm", "A");
  tree.MakeFile("src/b.htm", "B");
  tree.MakeFile("other.txt", "OTHER");
  tree.MakeFile("dest/b.htm", "old B, longer than the new one");
  std::filesystem::create_symlink(tree.Path("other.txt"), dest + "/a.htm");
  CopyReport report = RunCopy(src, dest, CopyKind::kListedFiles);
  EXPECT_TRUE(report.failures.empty()) << Failures(report);
  EXPECT_EQ(report.Message(), kCopyDoneMessage);
  EXPECT_FALSE(std::filesystem::is_symlink(dest + "/a.htm"));
  EXPECT_EQ(ReadBytes(dest + "/a.htm"), "A");
  EXPECT_EQ(ReadBytes(dest + "/b.htm"), "B");
  EXPECT_EQ(ReadBytes(tree.Path("other.txt")), "OTHER");
  EXPECT_EQ(FolderNames(dest), (Names{"a.htm", "b.htm"}));
}

TEST(CopyFaults, IntoAFullDiskTheFileIsNamedTheOldCopyLeftWhole) {
  TempTree tree;
  testing::SmallDisk disk(tree.Path("disk"));
  if (!disk.ok()) GTEST_SKIP() << "no small disk can be made here: " << disk.error();
  std::string src = tree.MakeFolder("src");
  tree.MakeFile("src/big.bin", std::string(256 * 1024, 'b'));
  tree.MakeFile("src/small.txt", "s");
  tree.MakeFile("disk/big.bin", "old");
  CopyReport report = RunCopy(src, disk.path(), CopyKind::kListedFiles);
  EXPECT_EQ(Failures(report),
            src + "/big.bin: " + disk.path() + "/big.bin: " + ErrorText(ENOSPC) + "\n");
  EXPECT_TRUE(IsFailMessage(report));
  EXPECT_EQ(ReadBytes(disk.path() + "/big.bin"), "old");
  EXPECT_EQ(ReadBytes(disk.path() + "/small.txt"), "s");
  EXPECT_EQ(FolderNames(disk.path()), (Names{"big.bin", "small.txt"}));
}

TEST(CopyFaults, FromAnUnreadableFileItIsNamedTheRestCopied) {
  TempTree tree;
  std::string src = tree.MakeFolder("src");
  std::string dest = tree.MakeFolder("dest");
  tree.MakeFile("src/open.txt", "O");
  tree.MakeFile("src/secret.txt", "S");
  testing::GiveToNobody(tree.root());
  chmod((src + "/secret.txt").c_str(), 0000);
  std::string result = testing::RunAsNobody([&] {
    CopyReport report = RunCopy(src, dest, CopyKind::kListedFiles);
    std::string text = Failures(report) + (IsFailMessage(report) ? "fail" : "done");
    for (const std::string& name : FolderNames(dest)) text += "\n" + name;
    return text;
  });
  EXPECT_EQ(result, src + "/secret.txt: " + ErrorText(EACCES) + "\nfail\nopen.txt");
}

// Companion folders that are not what they seem.
enum class Companion { kSourceLink, kSourcePlainFile, kDestLink, kDestPlainFile };
struct CompanionCase {
  const char* label;
  Companion kind;
};
// Shown by its label, not as a dump of its bytes.
void PrintTo(const CompanionCase& c, std::ostream* os) { *os << c.label; }

class CompanionFaults : public ::testing::TestWithParam<CompanionCase> {};

TEST_P(CompanionFaults, NothingWrittenThroughTheLinkOrIntoTheFile) {
  const Companion kind = GetParam().kind;
  TempTree tree;
  std::string src = tree.MakeFolder("src");
  std::string dest = tree.MakeFolder("dest");
  std::string elsewhere = tree.MakeFolder("elsewhere");
  tree.MakeFile("src/p.htm", "P");
  if (kind == Companion::kSourceLink) {
    tree.MakeFile("elsewhere/img.png", "I");
    std::filesystem::create_symlink(elsewhere, src + "/p.files");
  } else if (kind == Companion::kSourcePlainFile) {
    tree.MakeFile("src/p.files", "F");
  } else {
    tree.MakeFile("src/p.files/img.png", "I");
    if (kind == Companion::kDestLink)
      std::filesystem::create_symlink(elsewhere, dest + "/p.files");
    else
      tree.MakeFile("dest/p.files", "F");
  }
  CopyReport report = RunCopy(src, dest, CopyKind::kListedPages);
  EXPECT_EQ(ReadBytes(dest + "/p.htm"), "P");
  switch (kind) {
    case Companion::kSourceLink:
      // A link is no companion folder: the page alone, nothing through it.
      EXPECT_TRUE(report.failures.empty()) << Failures(report);
      EXPECT_EQ(FolderNames(dest), (Names{"p.htm"}));
      EXPECT_EQ(FolderNames(elsewhere), (Names{"img.png"}));
      break;
    case Companion::kSourcePlainFile:
      // A plain file is listed and copied like any other file.
      EXPECT_TRUE(report.failures.empty()) << Failures(report);
      EXPECT_EQ(ReadBytes(dest + "/p.files"), "F");
      break;
    case Companion::kDestLink:
    case Companion::kDestPlainFile:
      ASSERT_EQ(report.failures.size(), 1u) << Failures(report);
      EXPECT_EQ(report.failures.items()[0].path, src + "/p.files");
      EXPECT_TRUE(IsFailMessage(report));
      EXPECT_EQ(FolderNames(elsewhere), Names{});
      if (kind == Companion::kDestLink)
        EXPECT_TRUE(std::filesystem::is_symlink(dest + "/p.files"));
      else
        EXPECT_EQ(ReadBytes(dest + "/p.files"), "F");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CompanionFaults,
    ::testing::Values(CompanionCase{"SourceIsALink", Companion::kSourceLink},
                      CompanionCase{"SourceIsAPlainFile", Companion::kSourcePlainFile},
                      CompanionCase{"DestinationIsALink", Companion::kDestLink},
                      CompanionCase{"DestinationIsAPlainFile", Companion::kDestPlainFile}),
    [](const auto& info) { return std::string(info.param.label); });

// A listed file that became a FIFO or a device before the copy: named, never
// opened (opening a FIFO for reading waits for a writer for ever; opening a
// device can do anything the device does on open).
struct SwapCase {
  const char* label;
  bool device;
};
// Shown by its label, not as a dump of its bytes.
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.label; }

class SwappedForANode : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwappedForANode, NamedNeverOpenedNoHang) {
  TempTree tree;
  std::string src = tree.MakeFolder("src");
  std::string dest = tree.MakeFolder("dest");
  tree.MakeFile("src/a.txt", "A");
  tree.MakeFile("src/b.txt", "B");
  Session session;
  testing::StartSession(session, src);
  AllFileList list;
  ListTree(session, list);
  ASSERT_EQ(list.Count(), 2u);

  std::string node = src + "/a.txt";
  ASSERT_EQ(unlink(node.c_str()), 0);
  int made = GetParam().device ? mknod(node.c_str(), S_IFCHR | 0644, makedev(1, 3))
                               : mkfifo(node.c_str(), 0644);
  if (made != 0) GTEST_SKIP() << "this machine cannot make the node: " << std::strerror(errno);
  testing::OpenWatch watch({node});

  CopyReport report;
  CopyTools tools(RealFileSystem(), RealFileCopier());
  tools.CopyListedFiles(list, dest, report);
  ASSERT_EQ(report.failures.size(), 1u) << Failures(report);
  EXPECT_EQ(report.failures.items()[0].path, node);
  EXPECT_TRUE(IsFailMessage(report));
  EXPECT_EQ(FolderNames(dest), Names{"b.txt"});
  EXPECT_EQ(watch.Opened(), Names{});
}

INSTANTIATE_TEST_SUITE_P(Nodes, SwappedForANode,
                         ::testing::Values(SwapCase{"Fifo", false}, SwapCase{"Device", true}),
                         [](const auto& info) { return std::string(info.param.label); });

// Root copying another user's set-user-ID or set-group-ID program: the copy
// belongs to root, so it keeps the permission bits but never the special
// ones (as cp without -p).
TEST(CopyModes, SpecialBitsAreDropped) {
  TempTree tree;
  std::string src = tree.MakeFolder("src");
  std::string dest = tree.MakeFolder("dest");
  struct Row {
    const char* name;
    mode_t mode;
    mode_t copied;
  } rows[] = {{"setuid", 04755, 0755},
              {"setgid", 02755, 0755},
              {"sticky", 01777, 0777},
              {"all", 07750, 0750},
              {"plain", 0640, 0640}};
  for (const Row& row : rows) {
    std::string path = tree.MakeFile(std::string("src/") + row.name, "#!/bin/sh\n");
    if (geteuid() == 0) {
      ASSERT_EQ(chown(path.c_str(), testing::NobodyUid(), testing::NobodyGid()), 0)
          << std::strerror(errno);
    }
    ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
  }
  CopyReport report = RunCopy(src, dest, CopyKind::kListedFiles);
  EXPECT_TRUE(report.Clean()) << report.Message();
  for (const Row& row : rows) {
    struct stat st;
    ASSERT_EQ(stat((dest + "/" + row.name).c_str(), &st), 0) << row.name;
    EXPECT_EQ(st.st_mode & 07777, row.copied) << row.name;
    EXPECT_EQ(st.st_uid, geteuid()) << row.name;
  }
}

// Between the walk and the copy a listed folder is swapped: for a link to a
// folder outside the tree, for another folder of the tree, or a listed file
// for another file. Nothing from outside the tree reaches the destination,
// nothing is copied in place of what was listed, and each file is named.
enum class Swap { kFolderForOutsideLink, kFolderForSibling, kFileForOutsideLink, kFileReplaced };
struct SwapRow {
  const char* label;
  Swap swap;
};

class SwappedAfterTheWalk : public ::testing::TestWithParam<SwapRow> {};

TEST_P(SwappedAfterTheWalk, NothingElseIsCopied) {
  TempTree tree;
  std::string src = tree.MakeFolder("src");
  std::string dest = tree.MakeFolder("dest");
  tree.MakeFile("src/sub/a.txt", "inside");
  tree.MakeFile("src/other/b.txt", "other");
  tree.MakeFile("outside/a.txt", "SECRET");
  Session session;
  testing::StartSession(session, src);
  AllFileList list;
  ListTree(session, list);
  ASSERT_EQ(list.Count(), 2u);
  std::string changed;  // the listed file that is no longer what was listed
  switch (GetParam().swap) {
    case Swap::kFolderForOutsideLink:
      ASSERT_EQ(rename((src + "/sub").c_str(), tree.Path("moved").c_str()), 0);
      std::filesystem::create_symlink(tree.Path("outside"), src + "/sub");
      changed = src + "/sub/a.txt";
      break;
    case Swap::kFolderForSibling:
      ASSERT_EQ(rename((src + "/sub").c_str(), tree.Path("moved").c_str()), 0);
      tree.MakeFile("src/sub/a.txt", "SECRET");  // same name, another file
      changed = src + "/sub/a.txt";
      break;
    case Swap::kFileForOutsideLink:
      ASSERT_EQ(unlink((src + "/sub/a.txt").c_str()), 0);
      std::filesystem::create_symlink(tree.Path("outside/a.txt"), src + "/sub/a.txt");
      changed = src + "/sub/a.txt";
      break;
    case Swap::kFileReplaced:
      ASSERT_EQ(rename(tree.Path("outside/a.txt").c_str(), (src + "/sub/a.txt").c_str()), 0);
      changed = src + "/sub/a.txt";
      break;
  }
  CopyReport report;
  CopyTools tools(RealFileSystem(), RealFileCopier());
  tools.CopyListedFiles(list, dest, report);
  ASSERT_EQ(report.failures.size(), 1u) << Failures(report);
  EXPECT_EQ(report.failures.items()[0].path, changed);
  EXPECT_NE(report.failures.items()[0].reason.find("替わっています"), std::string::npos)
      << Failures(report);
  EXPECT_EQ(FolderNames(dest), Names{"b.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SwappedAfterTheWalk,
    ::testing::Values(SwapRow{"FolderForALinkOutside", Swap::kFolderForOutsideLink},
                      SwapRow{"FolderForAnotherFolder", Swap::kFolderForSibling},
                      SwapRow{"FileForALinkOutside", Swap::kFileForOutsideLink},
                      SwapRow{"FileForAnotherFile", Swap::kFileReplaced}),
    [](const auto& info) { return std::string(info.param.label); });

// The same swap made by a loop of RENAME_EXCHANGE while walks and copies
// run: a listed folder and a link to a folder outside the tree trade places
// again and again. No copy ever holds the outside file.
TEST(CopyRace, ASwapLoopNeverBringsAFileFromOutside) {
  TempTree tree;
  std::string src = tree.MakeFolder("src");
  tree.MakeFile("src/sub/a.txt", "inside");
  tree.MakeFile("outside/a.txt", "SECRET");
  std::filesystem::create_symlink(tree.Path("outside"), src + "/swap");
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    std::string a = src + "/sub", b = src + "/swap";
    while (!stop.load()) {
      if (syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        ++swaps;
    }
  });
  int leaked = 0, copied = 0;
  for (int round = 0; round < 300; ++round) {
    std::string dest = tree.MakeFolder("dest" + std::to_string(round));
    CopyReport report = RunCopy(src, dest, CopyKind::kListedFiles);
    if (std::filesystem::exists(dest + "/a.txt")) {
      ++copied;
      if (ReadBytes(dest + "/a.txt") != "inside") ++leaked;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(leaked, 0) << "copies that brought the outside file in";
  EXPECT_GT(swaps.load(), 0);
  RecordProperty("copied", copied);
}

// copy T T/sub: T's files go into T/sub, but nothing in T/sub or below it
// is read as a source (it would copy a file onto itself, or a copy onto its
// source); the folder is named once with the count.
TEST(CopyIntoItsOwnSubfolder, TheDestinationIsNeverASource) {
  for (CopyKind kind : {CopyKind::kListedFiles, CopyKind::kListedPages}) {
    TempTree tree;
    std::string t = tree.MakeFolder("T");
    tree.MakeFile("T/a.txt", "top");
    tree.MakeFile("T/sub/a.txt", "was in sub");
    tree.MakeFile("T/sub/deeper/b.txt", "deep");
    CopyReport report = RunCopy(t, t + "/sub", kind);
    EXPECT_EQ(Failures(report), t + "/sub: " + kCopyShutOutReason + "（2 件）\n");
    EXPECT_EQ(ReadBytes(t + "/sub/a.txt"), "top");
    EXPECT_EQ(FolderNames(t + "/sub"), (Names{"a.txt", "deeper"}));
    EXPECT_EQ(FolderNames(t + "/sub/deeper"), Names{"b.txt"});
    EXPECT_TRUE(report.replaced.empty());
  }
}

// A file listed through a link to a file is copied as its content.
TEST(CopyLinks, AFileListedThroughALinkIsCopiedAsItsContent) {
  TempTree tree;
  std::string src = tree.MakeFolder("src");
  std::string dest = tree.MakeFolder("dest");
  tree.MakeFile("elsewhere/real.txt", "content");
  std::filesystem::create_symlink(tree.Path("elsewhere/real.txt"), src + "/link.txt");
  CopyReport report = RunCopy(src, dest, CopyKind::kListedFiles);
  EXPECT_TRUE(report.Clean()) << report.Message();
  EXPECT_FALSE(std::filesystem::is_symlink(dest + "/link.txt"));
  EXPECT_EQ(ReadBytes(dest + "/link.txt"), "content");
}

// Root copies a tree in which the user nobody may have planted links. A
// source reached through a link is copied only when the link is the
// runner's (or root's) or its owner owns the file it leads to, in any
// folder; the list still shows the entry.
enum class LinkMaker { kNobody, kRunner };
enum class LinkFolder { kNobodys, kStickyShared };
struct LinkRow {
  const char* label;
  LinkMaker maker;
  LinkFolder folder;
  bool to_nobodys_file;  // else to root's file in a 0700 folder
  bool copied;
};
void PrintTo(const LinkRow& row, std::ostream* os) { *os << row.label; }

class LinksOfOtherUsers : public ::testing::TestWithParam<LinkRow> {};

TEST_P(LinksOfOtherUsers, FollowedOnlyWhenItsOwnerMayHandOnTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  const LinkRow& row = GetParam();
  TempTree tree;
  chmod(tree.root().c_str(), 0755);
  std::string share = tree.MakeFolder("share");
  std::string dest = tree.MakeFolder("backup");
  tree.MakeFile("private/secret.txt", "ROOT ONLY");
  chmod(tree.Path("private").c_str(), 0700);
  chmod(tree.Path("private/secret.txt").c_str(), 0600);
  std::string own = tree.MakeFile("share/own.txt", "NOBODY'S");
  tree.MakeFile("share/plain.txt", "plain");
  if (row.folder == LinkFolder::kNobodys) {
    ASSERT_EQ(chown(share.c_str(), testing::NobodyUid(), testing::NobodyGid()), 0)
        << std::strerror(errno);
    ASSERT_EQ(chown(own.c_str(), testing::NobodyUid(), testing::NobodyGid()), 0)
        << std::strerror(errno);
  } else {
    chmod(share.c_str(), 01777);
    ASSERT_EQ(chown(own.c_str(), testing::NobodyUid(), testing::NobodyGid()), 0)
        << std::strerror(errno);
  }
  std::string target = row.to_nobodys_file ? "own.txt" : "../private/secret.txt";
  std::string link = share + "/notes.txt";
  if (row.maker == LinkMaker::kNobody) {
    std::string made = testing::RunAsNobody([&] {
      return symlink(target.c_str(), link.c_str()) == 0 ? std::string() : std::strerror(errno);
    });
    ASSERT_EQ(made, "");
  } else {
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  }

  Session session;
  testing::StartSession(session, share);
  AllFileList list;
  CopyReport report = RunCopyCommand(session, list, CopyKind::kListedFiles, dest, RealFileSystem(),
                                     RealFileCopier());
  bool listed = false;
  for (std::size_t i = 0; i < list.Count(); ++i) listed = listed || list.Name(i) == "notes.txt";
  EXPECT_TRUE(listed) << "the list shows the entry as before";
  if (row.copied) {
    EXPECT_TRUE(report.Clean()) << report.Message();
    EXPECT_EQ(ReadBytes(dest + "/notes.txt"), row.to_nobodys_file ? "NOBODY'S" : "ROOT ONLY");
  } else {
    EXPECT_EQ(Failures(report), link + ": リンクが他の利用者のものなので、たどりませんでした\n");
    EXPECT_TRUE(IsFailMessage(report));
    EXPECT_EQ(FolderNames(dest), (Names{"own.txt", "plain.txt"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinksOfOtherUsers,
    ::testing::Values(LinkRow{"NobodysLinkToAPrivateFile", LinkMaker::kNobody, LinkFolder::kNobodys,
                              false, false},
                      LinkRow{"NobodysLinkToAPrivateFileInAStickyFolder", LinkMaker::kNobody,
                              LinkFolder::kStickyShared, false, false},
                      LinkRow{"NobodysLinkToNobodysFile", LinkMaker::kNobody, LinkFolder::kNobodys,
                              true, true},
                      LinkRow{"TheRunnersLinkToAPrivateFile", LinkMaker::kRunner,
                              LinkFolder::kNobodys, false, true}),
    [](const auto& info) { return std::string(info.param.label); });

// A source that changes while it is copied: the file is changed the moment
// the copy first reads it (the read waits until the change is made). The
// copy matches no state of the file, so the program names it, exits 1, and
// the destination keeps its earlier file; nothing is left beside it.
enum class Change { kTruncated, kGrown, kRewritten };
struct ChangeRow {
  const char* label;
  Change change;
};
void PrintTo(const ChangeRow& row, std::ostream* os) { *os << row.label; }

class ChangedWhileCopied : public ::testing::TestWithParam<ChangeRow> {};

TEST_P(ChangedWhileCopied, NamedExitOneTheEarlierCopyKept) {
  TempTree tree;
  tree.MakeFolder("dest");
  tree.MakeFile("dest/big.bin", "earlier copy");
  tree.MakeFile("src/small.txt", "s");
  std::string big = tree.MakeFile("src/big.bin", std::string(16 << 20, 'b'));
  auto change = [&, kind = GetParam().change] {
    if (kind == Change::kTruncated) {
      ASSERT_EQ(truncate(big.c_str(), 1 << 20), 0) << std::strerror(errno);
      return;
    }
    UniqueFd fd(open(big.c_str(), O_WRONLY | O_CLOEXEC));
    std::string bytes(4096, kind == Change::kGrown ? 'g' : 'r');
    (void)!pwrite(fd.Get(), bytes.data(), bytes.size(), kind == Change::kGrown ? 16 << 20 : 0);
  };
  testing::ReadTrap trap(big, change);
  if (!trap.ok()) GTEST_SKIP() << trap.error();
  testing::CliCall call;
  call.args = {"copy", tree.Path("src"), tree.Path("dest")};
  call.home = tree.MakeFolder("home");
  testing::CliRun run = testing::RunVelmoraCli(call);
  EXPECT_TRUE(trap.Sprung());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(kCopyFailMessage), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(big + ": コピーしている間に変わったので、コピーしませんでした"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadBytes(tree.Path("dest/big.bin")), "earlier copy");
  EXPECT_EQ(ReadBytes(tree.Path("dest/small.txt")), "s");
  EXPECT_EQ(FolderNames(tree.Path("dest")), (Names{"big.bin", "small.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedWhileCopied,
                         ::testing::Values(ChangeRow{"TruncatedTo1MiB", Change::kTruncated},
                                           ChangeRow{"GrownAtTheEnd", Change::kGrown},
                                           ChangeRow{"RewrittenInPlace", Change::kRewritten}),
                         [](const auto& info) { return std::string(info.param.label); });

// A chain of 3,000 folders under a limit of 1,024 open descriptors: the
// copy holds the walk's budget of folders open, not one per level, so every
// listed level is copied (each "f" replacing the one listed before it).
TEST(CopyDeepTree, ThreeThousandLevelsUnderADescriptorLimit) {
  TempTree tree;
  std::unique_ptr<testing::SmallDisk> disk =
      std::make_unique<testing::SmallDisk>(tree.Path("roomy"), "64m");
  std::string root = disk->ok() ? disk->path() : tree.MakeFolder("roomy");
  struct ChainRemover {
    std::string root;
    bool needed;
    ~ChainRemover() {
      if (needed) testing::RemoveDeepChain(root);
    }
  } remover{root, !disk->ok()};
  ASSERT_EQ(testing::MakeDeepChain(root, 3000, /*side_folders=*/true), 3000);
  std::string dest = tree.MakeFolder("dest");

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  struct Restore {
    rlimit saved;
    ~Restore() { setrlimit(RLIMIT_NOFILE, &saved); }
  } restore{saved};

  Session session;
  testing::StartSession(session, root);
  AllFileList list;
  int fds_before = testing::OpenFdCount();
  CopyReport report = RunCopyCommand(session, list, CopyKind::kListedFiles, dest, RealFileSystem(),
                                     RealFileCopier());
  EXPECT_EQ(testing::OpenFdCount(), fds_before);
  ASSERT_GT(list.Count(), 1500u);  // as far as the path limit lets the walk list
  EXPECT_TRUE(report.failures.empty()) << Failures(report).substr(0, 2000);
  EXPECT_EQ(report.replaced.size(), list.Count() - 1);
  EXPECT_EQ(FolderNames(dest), Names{"f"});
}

// A name of four characters has an empty base name: its companion would be
// the hidden folder ".files", which no listing shows or walks, so no name
// of four characters or fewer brings a companion folder along.
TEST(CompanionFolderRule, ANameWithoutABaseNameHasNoCompanion) {
  for (const char* name : {"abcd", "abc"}) {
    TempTree tree;
    std::string src = tree.MakeFolder("src");
    std::string dest = tree.MakeFolder("dest");
    tree.MakeFile(std::string("src/") + name, "page");
    tree.MakeFile("src/.files/hidden.png", "H");
    CopyReport report = RunCopy(src, dest, CopyKind::kListedPages);
    EXPECT_TRUE(report.Clean()) << report.Message();
    EXPECT_EQ(FolderNames(dest), Names{name}) << name;
  }
}

// A file of 2 GiB holding 4 KiB of data stays small on disk.
TEST(CopySparse, OnlyTheDataRangesAreCopied) {
  TempTree tree;
  std::string src = tree.MakeFolder("src");
  std::string dest = tree.MakeFolder("dest");
  const off_t size = off_t{2} << 30;
  const off_t at = off_t{1} << 30;
  {
    UniqueFd fd(open((src + "/sparse.img").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd.Valid());
    ASSERT_EQ(ftruncate(fd.Get(), size), 0);
    std::string data(4096, 'd');
    ASSERT_EQ(pwrite(fd.Get(), data.data(), data.size(), at), 4096);
    std::string tail(10, 't');
    ASSERT_EQ(pwrite(fd.Get(), tail.data(), tail.size(), size - 10), 10);
  }
  struct stat in;
  ASSERT_EQ(stat((src + "/sparse.img").c_str(), &in), 0);
  if (in.st_blocks * 512 > (off_t{1} << 20)) GTEST_SKIP() << "this file system keeps no holes";
  CopyReport report = RunCopy(src, dest, CopyKind::kListedFiles);
  ASSERT_TRUE(report.Clean()) << report.Message();
  struct stat out;
  ASSERT_EQ(stat((dest + "/sparse.img").c_str(), &out), 0);
  EXPECT_EQ(out.st_size, size);
  EXPECT_LT(out.st_blocks * 512, off_t{1} << 20) << "the holes were filled";
  UniqueFd fd(open((dest + "/sparse.img").c_str(), O_RDONLY | O_CLOEXEC));
  char buffer[4096];
  ASSERT_EQ(pread(fd.Get(), buffer, sizeof buffer, at), 4096);
  EXPECT_EQ(std::string(buffer, 4096), std::string(4096, 'd'));
  ASSERT_EQ(pread(fd.Get(), buffer, 20, size - 20), 20);
  EXPECT_EQ(std::string(buffer, 20), std::string(10, '\0') + std::string(10, 't'));
}

// A page is part of a companion folder only where a folder name below the
// start folder ends in ".files" (letter case counts), not wherever the
// path holds the text.
TEST(CompanionFolderRule, OnlyAFolderNameEndingInDotFilesBelowTheStart) {
  struct Row {
    const char* folder;
    const char* start;
    bool inside;
  } rows[] = {
      {"/w/site.filesystem", "/w/site.filesystem", false},
      {"/w/site.filesystem/pages", "/w/site.filesystem", false},
      {"/w/root/p.files", "/w/root", true},
      {"/w/root/p.files/img", "/w/root", true},
      {"/w/root/p.FILES", "/w/root", false},
      {"/w/root/a.files.old", "/w/root", false},
      {"/w/saved.files", "/w/saved.files", false},
      {"/w/saved.files/sub", "/w/saved.files", false},
      {"/w/saved.files/sub/x.files", "/w/saved.files", true},
      {"/p.files", "/", true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(LiesInCompanionFolder(row.folder, row.start), row.inside)
        << row.folder << " below " << row.start;
}

TEST(CompanionFolderRule, ATreeUnderAFolderNamedSiteFilesystemIsCopied) {
  TempTree tree;
  std::string src = tree.MakeFolder("site.filesystem");
  std::string dest = tree.MakeFolder("dest");
  tree.MakeFile("site.filesystem/docs/p.htm", "P");
  tree.MakeFile("site.filesystem/docs/p.files/i.png", "I");
  CopyReport report = RunCopy(src, dest, CopyKind::kListedPages);
  EXPECT_TRUE(report.Clean()) << report.Message();
  EXPECT_EQ(FolderNames(dest), (Names{"p.files", "p.htm"}));
  EXPECT_EQ(ReadBytes(dest + "/p.files/i.png"), "I");
}
}  // namespace
}  // namespace velmora
