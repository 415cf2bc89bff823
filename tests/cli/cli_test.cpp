// The batch program run as a user runs it: its exit status, its standard
// output and its standard error.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::LocalEpoch;
using testing::ProgramCall;
using testing::ProgramRun;
using testing::RunProgram;
using testing::ReadBytes;
using testing::TempTree;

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
  ProgramRun r = RunCli({"list", "--days", "0", "-5", tree.Path("T"), "--out", tree.Path("l.txt")},
                    tree);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadBytes(tree.Path("l.txt")), tree.Path("T") + "   new.txt\r\n");
}

TEST(Cli, PagesGoToThePageFileByDefault) {
  TempTree tree;
  tree.MakeFile("T/a.htm");
  ProgramRun r = RunCli({"folder-page", tree.Path("T")}, tree);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string page = ReadBytes(tree.Path(".data/Velmora/tempHTML.html"));
  EXPECT_NE(page.find("<A href=\" " + tree.Path("T/a.htm") + " \">a.htm</A><BR>\r\n"),
            std::string::npos);
  r = RunCli({"tree-page", tree.Path("T"), "--out", tree.Path("p.html")}, tree);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadBytes(tree.Path("p.html")).find("<A href= \" " + tree.Path("T/a.htm")),
            std::string::npos);
}

TEST(Cli, APageNamedWithoutAFolderGoesIntoTheWorkingFolder) {
  TempTree tree;
  tree.MakeFile("T/a.htm");
  std::string work = tree.MakeFolder("work");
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
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "所定の場所にファイルをコピーしました。\n");
  EXPECT_EQ(ReadBytes(tree.Path("D/a.htm")), "A");
  // Copying onto itself: finished, but something was not copied.
  r = RunCli({"copy", tree.Path("T"), tree.Path("T")}, tree);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(tree.Path("T/a.htm")), std::string::npos) << r.err;
}

TEST(Cli, ExitStatuses) {
  TempTree tree;
  tree.MakeFolder("T");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {{"--help"}, 0},
           {{}, 2},
           {{"frobnicate", tree.Path("T")}, 2},
           {{"list"}, 2},
           {{"list", tree.Path("T"), "--days", "1"}, 2},
           {{"list", tree.Path("T"), "--days", "a", "b"}, 2},
           {{"list", tree.Path("T"), "--bogus"}, 2},
           {{"copy", tree.Path("T"), tree.Path("T"), "--out", "x"}, 2},
           {{"list", tree.Path("missing")}, 1},
           {{"copy", tree.Path("T"), tree.Path("missing")}, 1},
           {{"list", "--", tree.Path("T")}, 0},
       }) {
    ProgramRun r = RunCli(c.args, tree);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(r.status, c.status) << joined << "\n" << r.err;
    EXPECT_EQ(r.out, "") << joined;
  }
}

}  // namespace
}  // namespace velmora
