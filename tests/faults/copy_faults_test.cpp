// Copies that must not do harm: onto the source itself (directly, through a
// hard link or a symbolic link), onto a link to an unrelated file, into a
// full disk, from a file that cannot be read, with a companion folder that
// is a link or a plain file, and from a name that turned into a FIFO or a
// device after it was listed. Sources and unrelated files never change, a
// destination file is replaced whole or left whole, every file not copied
// is named, and the success message comes only when all were copied.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "copy/copy_tools.h"
#include "faults/fault_support.h"
#include "platform/sys_error.h"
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

TEST(CopyFaults, OntoItselfEveryFileNamedNothingChanged) {
  for (CopyKind kind : {CopyKind::kListedFiles, CopyKind::kListedPages}) {
    TempTree tree;
    std::string src = tree.MakeFolder("src");
    tree.MakeFile("src/a.htm", "A");
    tree.MakeFile("src/b.txt", "B");
    CopyReport report = RunCopy(src, src, kind);
    EXPECT_EQ(report.failures.size(), 2u) << Failures(report);
    EXPECT_NE(Failures(report).find(src + "/a.htm: "), std::string::npos);
    EXPECT_NE(Failures(report).find(src + "/b.txt: "), std::string::npos);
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
  EXPECT_EQ(Failures(report), src + "/big.bin: " + ErrorText(ENOSPC) + "\n");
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

}  // namespace
}  // namespace velmora
