// The batch program run as a user runs it: its exit status, its standard
// output and its standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "output/all_file_list.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::LocalEpoch;
using testing::ProgramCall;
using testing::ProgramRun;
using testing::ReadBytes;
using testing::RunProgram;
using testing::TempTree;

// Runs the program under test with its own path as argv[0] and the given arguments after it, in
// their order. XDG_DATA_HOME points into the test's tree, so a page written to its default place
// lands where the test can read it, and not in the data folder of whoever runs the tests.
ProgramRun RunCli(const std::vector<std::string>& args, const TempTree& tree) {
  ProgramCall call;
  call.argv = {VELMORA_CLI};
  call.argv.insert(call.argv.end(), args.begin(), args.end());
  call.env = {{"XDG_DATA_HOME", tree.Path(".data")}};
  return RunProgram(call);
}

TEST(Cli, ListGoesToStandardOutputAlone) {
  TempTree tree;
  tree.MakeFile("T/a.htm");
  tree.MakeFile("T/b.txt");
  tree.MakeFile("T/Sub/c.HTML");
  // The folder is given as T/Sub/../ but expected in the output as plain T, so the path must be
  // reduced before it is printed. The pattern is in lower case and still has to take c.HTML, while
  // b.txt stays out.
  ProgramRun r = RunCli({"list", tree.Path("T/Sub/../"), "--pattern", "*.htm*"}, tree);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string t = tree.Path("T");
  EXPECT_EQ(r.out, t + "   a.htm\r\n" + t + "/Sub   c.HTML\r\n");
  EXPECT_EQ(r.err, "");
}

TEST(Cli, DaysWindowAndOutFile) {
  TempTree tree;
  std::int64_t now = time(nullptr);
  tree.MakeFile("T/new.txt", "", now);
  tree.MakeFile("T/old.txt", "", now - 40 * 86400);
  // --days takes two arguments, and -5 has to be read as the second one although it starts with a
  // dash. A file dated now falls into the window and one 40 days old does not. The gap is wide
  // enough that a run across midnight changes nothing.
  ProgramRun r =
      RunCli({"list", "--days", "0", "-5", tree.Path("T"), "--out", tree.Path("l.txt")}, tree);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadBytes(tree.Path("l.txt")), tree.Path("T") + "   new.txt\r\n");
}

TEST(Cli, PagesGoToThePageFileByDefault) {
  TempTree tree;
  tree.MakeFile("T/a.htm");
  ProgramRun r = RunCli({"folder-page", tree.Path("T")}, tree);
  EXPECT_EQ(r.status, 0) << r.err;
  // This path follows from the XDG_DATA_HOME that RunCli sets.
  std::string page = ReadBytes(tree.Path(".data/Velmora/tempHTML.html"));
  EXPECT_NE(page.find("<A href=\" " + tree.Path("T/a.htm") + " \">a.htm</A><BR>\r\n"),
            std::string::npos);
  r = RunCli({"tree-page", tree.Path("T"), "--out", tree.Path("p.html")}, tree);
  EXPECT_EQ(r.status, 0) << r.err;
  // The two kinds of page write their links differently: here the space stands before the quote as
  // well as after it, in the folder page only after it. The strings are therefore not
  // interchangeable.
  EXPECT_NE(ReadBytes(tree.Path("p.html")).find("<A href= \" " + tree.Path("T/a.htm")),
            std::string::npos);
}

TEST(Cli, APageNamedWithoutAFolderGoesIntoTheWorkingFolder) {
  TempTree tree;
  tree.MakeFile("T/a.htm");
  std::string work = tree.MakeFolder("work");
  // The call is filled in by hand because RunCli offers no way to set the working folder, against
  // which the bare name page.html is resolved.
  ProgramCall call;
  call.argv = {VELMORA_CLI, "folder-page", tree.Path("T"), "--out", "page.html"};
  call.cwd = work;
  ProgramRun r = RunProgram(call);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadBytes(work + "/page.html").find("a.htm"), std::string::npos);
}

TEST(Cli, CopyTellsItsMessageOnStandardError) {
  TempTree tree;
  tree.MakeFile("T/a.htm", "A");
  tree.MakeFolder("D");
  ProgramRun r = RunCli({"copy", tree.Path("T"), tree.Path("D")}, tree);
  EXPECT_EQ(r.status, 0) << r.err;
  // Even the message of a successful copy stays off standard output, so a script that reads that
  // stream gets nothing from this command.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "所定の場所にファイルをコピーしました。\n");
  EXPECT_EQ(ReadBytes(tree.Path("D/a.htm")), "A");
  // Copying onto itself: finished, but the destination's files were left
  // out, which is said once.
  r = RunCli({"copy", tree.Path("T"), tree.Path("T")}, tree);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(tree.Path("T") + ": コピー先のフォルダとその中のファイルは"),
            std::string::npos)
      << r.err;
}

// Labels a failed check with the arguments of its row. Each argument is followed by a space, so an
// empty one shows up as two spaces in a row.
std::string Joined(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& a : args) joined += a + " ";
  return joined;
}

TEST(Cli, ExitStatusesAndAShortHintOnUsageErrors) {
  TempTree tree;
  tree.MakeFolder("T");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Status 2 is a command line that cannot be accepted, 1 is a valid one whose work failed, such
  // as a missing folder, and 0 is success. Some rows depend on the command: cp932 is refused for
  // tree-page though list takes it, and copy refuses --out. A bare -- ends the options, so the
  // folder after it is still read as a folder.
  for (const Case& c : std::vector<Case>{
           {{}, 2},
           {{"frobnicate", tree.Path("T")}, 2},
           {{"list"}, 2},
           {{"list", tree.Path("T"), "--days", "1"}, 2},
           {{"list", tree.Path("T"), "--days", "a", "b"}, 2},
           {{"list", tree.Path("T"), "--bogus"}, 2},
           {{"list", tree.Path("T"), "--bogus=1"}, 2},
           {{"list", tree.Path("T"), "--pattern"}, 2},
           {{"list", tree.Path("T"), "--out="}, 2},
           {{"list", tree.Path("T"), "--out", ""}, 2},
           {{"list", tree.Path("T"), "--one-file-system=yes"}, 2},
           {{"list", tree.Path("T"), "--threads", "0"}, 2},
           {{"list", tree.Path("T"), "--threads=-3"}, 2},
           {{"list", tree.Path("T"), "--threads", "4x"}, 2},
           {{"list", tree.Path("T"), "--threads", "100000"}, 2},
           {{"list", tree.Path("T"), "--encoding", "latin1"}, 2},
           {{"tree-page", tree.Path("T"), "--encoding", "cp932"}, 2},
           {{"copy", tree.Path("T"), tree.Path("T"), "--out", "x"}, 2},
           {{"list", tree.Path("missing")}, 1},
           {{"copy", tree.Path("T"), tree.Path("missing")}, 1},
           {{"list", "--", tree.Path("T")}, 0},
           {{"list", tree.Path("T"), "--threads=2", "--exclude=x", "--one-file-system"}, 0},
       }) {
    ProgramRun r = RunCli(c.args, tree);
    EXPECT_EQ(r.status, c.status) << Joined(c.args) << "\n" << r.err;
    // This holds for the rows with status 0 too, because T has no files and its list is therefore
    // empty.
    EXPECT_EQ(r.out, "") << Joined(c.args);
    if (c.status == 2) {
      // rfind with position 0 can match only at the very start, which makes it a test for a
      // prefix.
      EXPECT_EQ(r.err.rfind("velmora-cli: ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find("velmora-cli --help"), std::string::npos) << r.err;
      EXPECT_LT(std::count(r.err.begin(), r.err.end(), '\n'), 3) << "a hint, not the help";
    }
  }
}

TEST(Cli, HelpAndVersionGoToStandardOutput) {
  TempTree tree;
  tree.MakeFolder("T");
  // A request for help wins over other errors: "list -h" names no folder, and "list" alone ends
  // with status 2 in the table of exit statuses.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"list", tree.Path("T"), "--help"}, {"list", "-h"}}) {
    ProgramRun r = RunCli(args, tree);
    EXPECT_EQ(r.status, 0) << Joined(args);
    EXPECT_EQ(r.out.rfind("使い方: velmora-cli", 0), 0u) << Joined(args);
    EXPECT_NE(r.out.find("--encoding"), std::string::npos);
    EXPECT_EQ(r.err, "") << Joined(args);
  }
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"-V"}, {"list", "-V"}}) {
    ProgramRun r = RunCli(args, tree);
    EXPECT_EQ(r.status, 0) << Joined(args);
    // The version is joined to its neighbours at compile time, so the macro has to be a string
    // literal.
    EXPECT_EQ(r.out, "velmora-cli " VELMORA_VERSION "\n") << Joined(args);
    EXPECT_EQ(r.err, "") << Joined(args);
  }
  // The help lost on a full device is a failure, not a success.
  ProgramCall call;
  call.argv = {VELMORA_CLI, "--help"};
  // On Linux this device can be opened but refuses each write with ENOSPC. Buffered output may
  // meet that error only when it is flushed, so the status is right only if the program checks
  // that as well.
  call.stdout_path = "/dev/full";
  ProgramRun r = RunProgram(call);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("標準出力"), std::string::npos) << r.err;
}

TEST(Cli, OptionsTakeTheirValueAfterAnEqualsSignToo) {
  TempTree tree;
  tree.MakeFile("T/a.htm");
  tree.MakeFile("T/b.txt");
  std::string t = tree.Path("T");
  std::string expected = t + "   a.htm\r\n";
  // Each row must give the same list. In the third the options stand before and after the folder,
  // and --days takes its first value after the equals sign and its second, 100000, as the next
  // argument.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"list", t, "--pattern", "*.htm"},
           {"list", t, "--pattern=*.htm"},
           {"list", "--pattern=*.htm", t, "--days=-1", "100000"},
           {"list", t, "--pattern=*.htm", "--out=" + tree.Path("o.txt")},
       }) {
    ProgramRun r = RunCli(args, tree);
    EXPECT_EQ(r.status, 0) << Joined(args) << r.err;
    // Only the last argument is looked at to decide where the list went, so a row with --out= must
    // keep it at the end.
    if (args.back().rfind("--out=", 0) == 0) {
      EXPECT_EQ(ReadBytes(tree.Path("o.txt")), expected);
    } else {
      EXPECT_EQ(r.out, expected) << Joined(args);
    }
  }
  // An equals sign in the value stays in the value.
  tree.MakeFile("T/x=y.htm");
  // The argument is split at its first equals sign: --pattern gets x=y.htm. With no wildcard in
  // it, a.htm no longer matches.
  ProgramRun r = RunCli({"list", t, "--pattern=x=y.htm"}, tree);
  EXPECT_EQ(r.out, t + "   x=y.htm\r\n");
}

TEST(Cli, ListEncodings) {
  TempTree tree;
  tree.MakeFile("T/日本語.txt");
  std::string t = tree.Path("T");
  ProgramRun r = RunCli({"list", t, "--encoding", "utf-8-bom"}, tree);
  EXPECT_EQ(r.status, 0) << r.err;
  // The three bytes of the mark come once, ahead of the first line.
  EXPECT_EQ(r.out, "\xEF\xBB\xBF" + t + "   日本語.txt\r\n");
  r = RunCli({"list", t, "--encoding=cp932", "--out", tree.Path("l.txt")}, tree);
  EXPECT_EQ(r.status, 0) << r.err;
  // Each of the three Japanese characters takes two bytes in CP932. The folder's path is expected
  // unchanged, which holds as long as it is plain ASCII.
  EXPECT_EQ(ReadBytes(tree.Path("l.txt")), t + "   \x93\xfa\x96\x7b\x8c\xea.txt\r\n");
  // A name that CP932 cannot hold is named on standard error and left out.
  tree.MakeFile("T/\xf0\x9f\x98\x80.txt");
  r = RunCli({"list", t, "--encoding", "cp932"}, tree);
  // One name that cannot be written makes the status 1, yet the rest of the list still comes out.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, t + "   \x93\xfa\x96\x7b\x8c\xea.txt\r\n");
  EXPECT_NE(r.err.find(t + "/\xf0\x9f\x98\x80.txt"), std::string::npos) << r.err;
  // So is a name that CP932 would turn into another one (here a name with a
  // folder separator of Windows in it).
  std::filesystem::remove(tree.Path("T/\xf0\x9f\x98\x80.txt"));
  tree.MakeFile("T/a¥b.txt");
  r = RunCli({"list", t, "--encoding", "cp932"}, tree);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, t + "   \x93\xfa\x96\x7b\x8c\xea.txt\r\n");
  EXPECT_NE(r.err.find(t + "/a¥b.txt"), std::string::npos) << r.err;
  // The reason is checked besides the path, since a name that changes in conversion is a different
  // case from one that cannot be converted at all.
  EXPECT_NE(r.err.find(kAlteredNameReason), std::string::npos) << r.err;
}

}  // namespace
}  // namespace velmora
