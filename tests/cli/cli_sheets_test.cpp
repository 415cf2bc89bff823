// The sheet commands of the batch program. With --xlsx the program writes
// the workbook itself; a reader that is not the program's (openpyxl) reads
// it back and compares it with the workbook a real office makes for the
// same tree through the live path (the sheets sent into a headless office
// of the test's own, which then saves them with its own export). Column
// widths are checked against fixed values instead: the office's export
// computes them from the fonts the machine has.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "office_probe.h"
#include "platform/calc/own_office.h"
#include "support/run_program.h"
#include "support/temp_tree.h"
#include "test_office.h"

namespace velmora {
namespace {

using testing::ProgramRun;
using testing::TempTree;

ProgramRun RunArgs(const std::vector<std::string>& args,
                   std::vector<std::pair<std::string, std::string>> env = {}) {
  testing::ProgramCall call;
  call.argv = args;
  call.env = std::move(env);
  return testing::RunProgram(call);
}

ProgramRun Books(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", VELMORA_COMPARE_BOOKS};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunArgs(argv);
}

// The sheets of the command, sent live into the test's office, saved there
// as path by the office's own export.
void OfficeWorkbook(const std::vector<std::string>& command, const std::string& path) {
  OwnOffice* office = testing::TestOffice();
  ASSERT_NE(office, nullptr);
  testing::OfficeProbe(office->pipe_name()).CloseAllDocuments();
  ProgramRun live = RunArgs(command, {{"VELMORA_PIPE", office->pipe_name()}});
  ASSERT_NE(live.status, 2) << live.err;
  ASSERT_EQ(office->SaveAsXlsx(path), SheetStatus::kOk);
  testing::OfficeProbe(office->pipe_name()).CloseAllDocuments();
}

TEST(CliSheets, WorkbookFileMatchesTheOfficesWorkbookForTheSameTree) {
  TempTree tree;
  const auto t = testing::LocalEpoch(2026, 3, 4, 5, 6, 7);
  // Names that look like formulas, numbers with and without leading zeros,
  // a number too long to be one, text that looks like a date.
  tree.MakeFile("Top/a.htm", "aa", t);
  tree.MakeFile("Top/=1+2.htm", "b", testing::LocalEpoch(2026, 3, 4));
  tree.MakeFile("Top/@cmd", "bb", t);
  tree.MakeFile("Top/+1", "", t);
  tree.MakeFile("Top/00123", "ccc", t);
  tree.MakeFile("Top/123", "cccc", t);
  tree.MakeFile("Top/1234567890123456", "c", t);
  tree.MakeFile("Top/2026-01-05", "c", t);
  for (const char* name : {"1e3", "TRUE", "false.txt", "1:30", "12.20", "12-20", "-5", "1,000",
                           "$5", "50%", "3 PM", "1.5.txt", ".5", "1 2"}) {
    tree.MakeFile(std::string("Top/") + name, "c", t);
  }
  // Names a sheet cannot take, a name longer than 31 characters, letter
  // case, a name that a later default name would have.
  tree.MakeFile("Top/a[1]/x.txt", "x", t);
  tree.MakeFile("Top/q?/x.txt", "x", t);
  tree.MakeFile("Top/'quoted'/x.txt", "x", t);
  tree.MakeFile("Top/Sheet9/x.txt", "x", t);
  tree.MakeFile("Top/TOP/x.txt", "x", t);
  tree.MakeFile("Top/フォルダの名前がとても長いのでシートの名前には入りきらないかもしれない/x.txt",
                "x", t);
  // 20 characters outside the basic plane: 40 UTF-16 units, cut to 15 of
  // them on both paths.
  std::string emoji;
  for (int i = 0; i < 20; ++i) emoji += "😀";
  tree.MakeFile("Top/" + emoji + "/x.txt", "x", t);
  tree.MakeFile("Top/Empty/none", "", t);
  std::filesystem::remove(tree.Path("Top/Empty/none"));
  // Names that are not UTF-8: cells left empty, the names reported.
  tree.MakeFile("Top/bad\xff.txt", "x", t);
  tree.MakeFile("Top/dir\xfe/y.txt", "y", t);

  const std::string ours = tree.Path("ours.xlsx");
  const std::string theirs = tree.Path("theirs.xlsx");
  const std::vector<std::string> command = {VELMORA_CLI, "tree-sheets", tree.Path("Top")};
  ASSERT_NO_FATAL_FAILURE(OfficeWorkbook(command, theirs));
  std::vector<std::string> with_file = command;
  with_file.insert(with_file.end(), {"--xlsx", ours});
  ProgramRun run = RunArgs(with_file);
  EXPECT_EQ(run.status, 1) << "the names that are not UTF-8 are reported";
  EXPECT_NE(run.err.find("bad"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("dir"), std::string::npos) << run.err;

  ProgramRun compared = Books({"compare", ours, theirs});
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;

  // And what both hold, read from ours.
  ProgramRun dump = Books({"dump", ours});
  ASSERT_EQ(dump.status, 0) << dump.err;
  const std::string& json = dump.out;
  for (const char* expected :
       {"\"name\": \"Top\"", "[\"=1+2.htm\", \"s\"", "[\"00123\", \"s\"", "[123, \"n\"",
        "[\"1234567890123456\", \"s\"", "[\"@cmd\", \"s\"",
        "\"2026-03-04T05:06:07\", \"d\", \"[$-409]m/d\\\\ h:mm\\\\ AM/PM\"", "\"name\": \"Sheet9\"",
        "\"name\": \"Sheet7\"",
        "\"name\": \"フォルダの名前がとても長いのでシートの名前には入りきらないかも\""}) {
    EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
  }
  EXPECT_NE(json.find("\"name\": \"" + emoji.substr(0, 15 * 4) + "\""), std::string::npos) << json;
  // Every folder sheet carries the designed widths for the file's font
  // (Calibri 11), whatever fonts the machine has.
  const std::string widths =
      "\"widths\": {\"A\": 12.7109375, \"B\": 50.7109375, \"C\": 15.7109375, "
      "\"D\": 10.7109375, \"E\": 15.7109375}";
  std::size_t sheets = 0;
  std::size_t with_widths = 0;
  for (std::size_t at = json.find("\"name\": "); at != std::string::npos;
       at = json.find("\"name\": ", at + 1)) {
    ++sheets;
  }
  for (std::size_t at = json.find(widths); at != std::string::npos;
       at = json.find(widths, at + 1)) {
    ++with_widths;
  }
  EXPECT_GT(sheets, 0u);
  EXPECT_EQ(with_widths, sheets) << json;
  // Refused names keep the default of their place (the second sheet is
  // "Sheet2", and so on; TOP is taken by Top); the folder Sheet9 takes its
  // own name.
  EXPECT_NE(json.find("\"name\": \"Sheet2\""), std::string::npos) << json;
}

TEST(CliSheets, FolderOfMoreThan65536FilesGetsEveryRow) {
  TempTree tree;
  const std::string folder = tree.MakeFolder("Many");
  constexpr int kFiles = 65600;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%05d.txt", i);
    int fd = open((folder + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  const std::string book = tree.Path("many.xlsx");
  ProgramRun run = RunArgs({VELMORA_CLI, "folder-sheet", folder, "--xlsx", book});
  ASSERT_EQ(run.status, 0) << run.err;
  ProgramRun tail = Books({"tail", book});
  ASSERT_EQ(tail.status, 0) << tail.err;
  // Four header rows, then one row per file, numbered to the last.
  EXPECT_NE(tail.out.find("[\"Many\", 65604, [65600, \"f65599.txt\""), std::string::npos)
      << tail.out;
}

// XML cannot hold a control character (but tab and line feed), U+FFFE or
// U+FFFF: in a cell they go out as the format's escape _xHHHH_, and a sheet
// cannot take such a name, so the sheet keeps its default one. The file
// stays readable.
TEST(CliSheets, NamesThatXmlCannotHoldAreEscapedInCellsAndRefusedAsSheetNames) {
  TempTree tree;
  tree.MakeFile("Top/ctl\x01x.txt", "x");
  tree.MakeFile(
      "Top/c\x01"
      "d/x.txt",
      "x");
  tree.MakeFile("Top/r\rd/x.txt", "x");
  tree.MakeFile("Top/n\xEF\xBF\xBF/x.txt", "x");
  tree.MakeFile("Top/tab\t/x.txt", "x");
  const std::string book = tree.Path("book.xlsx");
  ProgramRun run = RunArgs({VELMORA_CLI, "tree-sheets", tree.Path("Top"), "--xlsx", book});
  ASSERT_EQ(run.status, 0) << run.err;
  ProgramRun dump = Books({"dump", book});
  ASSERT_EQ(dump.status, 0) << dump.err;
  const std::string& json = dump.out;
  for (const char* expected : {"\"ctl_x0001_x.txt\"", "/c_x0001_d\"", "/r_x000D_d\"", "/n_xFFFF_\"",
                               "\"name\": \"Top\"", "\"name\": \"Sheet2\"", "\"name\": \"Sheet3\"",
                               "\"name\": \"Sheet4\"", "\"name\": \"Sheet5\""}) {
    EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
  }
}

// Texts that read as the format's escapes: the file holds them escaped
// themselves, so that openpyxl's text decoded by the format's rule, and the
// office opening the file, give the names as they are; so does the live
// path, which hands the office its texts as they stand. The list sheet too,
// with its own widths.
TEST(CliSheets, TextsThatReadAsEscapesComeBackAsTheyAre) {
  OwnOffice* office = testing::TestOffice();
  ASSERT_NE(office, nullptr);
  TempTree tree;
  const std::vector<std::string> names = {"_x005F_.txt", "_x000D_b.txt", "A_x0009_B.txt",
                                          "_x0041__x0042_.txt", "c_x0001_.txt"};
  for (const std::string& name : names) tree.MakeFile("Top/" + name, "x");
  const std::string top = tree.Path("Top");
  const std::string folder_book = tree.Path("folder.xlsx");
  const std::string list_book = tree.Path("list.xlsx");
  ASSERT_EQ(RunArgs({VELMORA_CLI, "folder-sheet", top, "--xlsx", folder_book}).status, 0);
  ASSERT_EQ(RunArgs({VELMORA_CLI, "list-sheet", top, "--xlsx", list_book}).status, 0);

  ProgramRun texts = Books({"texts", folder_book});
  ASSERT_EQ(texts.status, 0) << texts.err;
  for (const std::string& name : names) {
    EXPECT_NE(texts.out.find("\"" + name + "\""), std::string::npos) << name << "\n" << texts.out;
  }
  ProgramRun dump = Books({"dump", list_book});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_NE(dump.out.find("\"_x005F_x000D_b.txt\""), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("\"widths\": {\"A\": 4.7109375, \"B\": 45.7109375, \"C\": 15.7109375}"),
            std::string::npos)
      << dump.out;

  // The folder sheet lists the names in Top's order: read them as the office
  // shows them, from the file and from the live path.
  testing::OfficeProbe probe(office->pipe_name());
  auto shown = [&] {
    std::vector<std::string> cells;
    for (int row = 5; row < 5 + static_cast<int>(names.size()); ++row) {
      cells.push_back(probe.CellText("Top", row, 2));
    }
    std::sort(cells.begin(), cells.end());
    return cells;
  };
  std::vector<std::string> sorted_names = names;
  std::sort(sorted_names.begin(), sorted_names.end());
  probe.CloseAllDocuments();
  probe.OpenFile(folder_book);
  EXPECT_EQ(shown(), sorted_names) << "the file, opened by the office";
  probe.CloseAllDocuments();
  // A reader decodes sheet names as well (Named holds no file: no sheet).
  const std::string escape_book = tree.Path("named.xlsx");
  tree.MakeFile("Named/_x0041_/x.txt", "x");
  tree.MakeFile("Named/a&b_x000D_/x.txt", "x");
  ASSERT_EQ(RunArgs({VELMORA_CLI, "tree-sheets", tree.Path("Named"), "--xlsx", escape_book}).status,
            0);
  probe.OpenFile(escape_book);
  EXPECT_EQ(probe.SheetNames(), (std::vector<std::string>{"_x0041_", "a&b_x000D_"}));
  probe.CloseAllDocuments();
  ProgramRun live =
      RunArgs({VELMORA_CLI, "folder-sheet", top}, {{"VELMORA_PIPE", office->pipe_name()}});
  ASSERT_EQ(live.status, 0) << live.err;
  EXPECT_EQ(shown(), sorted_names) << "the live path";
  probe.CloseAllDocuments();
}

TEST(CliSheets, NoSheetMadeWritesNoFile) {
  TempTree tree;
  tree.MakeFile("Top/x.txt");
  std::string book = tree.Path("book.xlsx");
  ProgramRun run =
      RunArgs({VELMORA_CLI, "tree-sheets", tree.Path("Top"), "--pattern", "*.htm", "--xlsx", book});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(std::filesystem::exists(book));
  EXPECT_NE(run.err.find(book), std::string::npos) << run.err;
  // Nothing of the temporary is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(tree.root())) {
    EXPECT_EQ(entry.path().filename().string().find(".velmora-"), std::string::npos)
        << entry.path();
  }
}

TEST(CliSheets, WorkbookReplacesAFileKeepingItsModeGoesToStandardOutputAndRefusesAMissingFolder) {
  TempTree tree;
  tree.MakeFile("Top/a.txt", "a");
  const std::string book = tree.MakeFile("book.xlsx", "old");
  ASSERT_EQ(chmod(book.c_str(), 0600), 0);
  ProgramRun run = RunArgs({VELMORA_CLI, "folder-sheet", tree.Path("Top"), "--xlsx", book});
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat info;
  ASSERT_EQ(stat(book.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(testing::ReadBytes(book).substr(0, 2), "PK");

  // "-" is the standard output: the workbook is written there as it stands.
  testing::ProgramCall to_stdout;
  to_stdout.argv = {VELMORA_CLI, "folder-sheet", tree.Path("Top"), "--xlsx", "-"};
  to_stdout.cwd = tree.root();
  to_stdout.stdout_path = tree.MakeFile("streamed.xlsx", "");  // appended to, as ">>"
  ASSERT_EQ(testing::RunProgram(to_stdout).status, 0);
  EXPECT_EQ(testing::ReadBytes(tree.Path("streamed.xlsx")).substr(0, 2), "PK");
  EXPECT_FALSE(std::filesystem::exists(tree.Path("-")));
  ProgramRun read_back = Books({"tail", tree.Path("streamed.xlsx")});
  EXPECT_NE(read_back.out.find("[\"Top\", 5,"), std::string::npos)
      << read_back.out << read_back.err;

  const std::string nowhere = tree.Path("no/such/book.xlsx");
  run = RunArgs({VELMORA_CLI, "folder-sheet", tree.Path("Top"), "--xlsx", nowhere});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(nowhere), std::string::npos) << run.err;
}

// Without LibreOffice's libraries (a tmpfs over its program folder in a
// mount namespace of the run's own) everything but the live sheets works,
// and the live sheets say so once.
TEST(CliSheets, BatchProgramRunsWithTheOfficeLibrariesOutOfReach) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
  TempTree tree;
  tree.MakeFile("Top/a.htm", "a");
  tree.MakeFile("Top/Sub/b.htm", "b");
  auto hidden = [&](const std::string& args) {
    return RunArgs({"unshare", "-m", "sh", "-c",
                    "mount -t tmpfs none /usr/lib/libreoffice/program && exec " +
                        std::string(VELMORA_CLI) + " " + args});
  };
  const std::string top = tree.Path("Top");
  ProgramRun probe = hidden("list " + top);
  if (probe.err.find("unshare") != std::string::npos) GTEST_SKIP() << probe.err;
  EXPECT_EQ(probe.status, 0) << probe.err;
  EXPECT_NE(probe.out.find("a.htm"), std::string::npos) << probe.out;

  ProgramRun page = hidden("tree-page " + top + " --out " + tree.Path("page.html"));
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_NE(testing::ReadBytes(tree.Path("page.html")).find("b.htm"), std::string::npos);

  ProgramRun book = hidden("tree-sheets " + top + " --xlsx " + tree.Path("book.xlsx"));
  EXPECT_EQ(book.status, 0) << book.err;
  EXPECT_TRUE(std::filesystem::exists(tree.Path("book.xlsx")));

  ProgramRun live = hidden("tree-sheets " + top);
  EXPECT_EQ(live.status, 1);
  EXPECT_NE(live.err.find("LibreOffice"), std::string::npos) << live.err;
  EXPECT_EQ(live.err.find('\n'), live.err.size() - 1) << "said once:\n" << live.err;
}

// SIGTERM once the temporary exists: it is removed and the program ends
// with the signal.
TEST(CliSheets, InterruptedWorkbookLeavesNoTemporary) {
  TempTree tree;
  for (int folder = 0; folder < 400; ++folder) {
    for (int file = 0; file < 20; ++file) {
      tree.MakeFile("Top/d" + std::to_string(folder) + "/f" + std::to_string(file) + ".txt", "x");
    }
  }
  const std::string out = tree.MakeFolder("out");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(VELMORA_CLI, VELMORA_CLI, "tree-sheets", tree.Path("Top").c_str(), "--xlsx",
          (out + "/book.xlsx").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  bool seen = false;
  for (int i = 0; i < 20000 && !seen; ++i) {
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      if (entry.path().filename().string().rfind(".velmora-", 0) == 0) seen = true;
    }
    if (!seen) usleep(100);
  }
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(seen) << "no temporary seen";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) GTEST_SKIP() << "finished before the signal";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // The signal may come after the rename: then the workbook is there, but
  // never a temporary.
  for (const auto& entry : std::filesystem::directory_iterator(out))
    EXPECT_EQ(entry.path().filename(), "book.xlsx") << entry.path();
}

// SIGINT while the sheets go into a running office: the program ends with
// the signal once the office has everything back (no prepared sheet left,
// the document unlocked, the last sheet made shown).
TEST(CliSheets, InterruptedLiveSheetsLeaveTheWorkbookAsAfterTheLastSheet) {
  OwnOffice* office = testing::TestOffice();
  ASSERT_NE(office, nullptr);
  TempTree tree;
  for (int folder = 0; folder < 300; ++folder) {
    tree.MakeFile("Top/d" + std::to_string(folder) + "/f.txt", "x");
  }
  testing::OfficeProbe probe(office->pipe_name());
  probe.CloseAllDocuments();
  probe.OpenWorkbook();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    setenv("VELMORA_PIPE", office->pipe_name().c_str(), 1);
    execl(VELMORA_CLI, VELMORA_CLI, "tree-sheets", tree.Path("Top").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  bool started = false;
  for (int i = 0; i < 2000 && !started; ++i) {
    started = probe.State(false).names.size() >= 20;
    if (!started) usleep(5000);
  }
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(started) << "no sheets seen";
  if (WIFEXITED(status)) GTEST_SKIP() << "finished before the signal";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  const testing::OfficeProbe::WorkbookState state = probe.State(false);
  for (const std::string& name : state.names) {
    EXPECT_EQ(name.rfind("velmora-template", 0), std::string::npos) << name;
  }
  ASSERT_FALSE(state.names.empty());
  EXPECT_EQ(state.active, state.names.back());
  EXPECT_FALSE(state.controllers_locked);
  EXPECT_FALSE(state.action_locked);
  probe.CloseAllDocuments();
}

}  // namespace
}  // namespace velmora
