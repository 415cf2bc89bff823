// The batch program as `cmake --install` puts it under a prefix of its own:
// it finds the live-Calc module beside it (prefix/lib/velmora), the module
// loads without a library search path built into it and makes the sheet in
// a real office, and without the module the program names what is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include "office_probe.h"
#include "support/run_program.h"
#include "support/temp_tree.h"
#include "test_office.h"

namespace velmora {
namespace {

using testing::ProgramCall;
using testing::ProgramRun;
using testing::RunArgv;
using testing::TempTree;

TEST(InstalledModule, LoadsBesideTheProgramUnderAnyPrefixAndIsNamedWhenMissing) {
  TempTree tree;
  const std::string prefix = tree.MakeFolder("prefix");
  ProgramRun r = RunArgv({"cmake", "--install", VELMORA_BUILD_DIR, "--prefix", prefix,
                          "--component", "cli", "--strip"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string program = prefix + "/bin/velmora-cli";
  const std::string module = prefix + "/" VELMORA_MODULE_DIR "/velmora-calc.so";
  ASSERT_EQ(access(module.c_str(), R_OK), 0) << module;
  r = RunArgv({"readelf", "-d", module});
  EXPECT_EQ(r.out.find("RUNPATH"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("RPATH"), std::string::npos) << r.out;

  OwnOffice* office = testing::TestOffice();
  ASSERT_NE(office, nullptr);
  testing::OfficeProbe probe(office->pipe_name());
  probe.CloseAllDocuments();
  tree.MakeFile("Top/a.htm", "a");
  ProgramCall call;
  call.argv = {program, "folder-sheet", tree.Path("Top")};
  call.env = {{"VELMORA_PIPE", office->pipe_name()}};
  r = RunProgram(call);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(probe.SpreadsheetCount(), 1);
  probe.CloseAllDocuments();

  ASSERT_EQ(unlink(module.c_str()), 0);
  r = RunProgram(call);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "LibreOffice Calc を使う部品 " + module +
                       " がありません（velmora-cli パッケージに入っています）。\n");
}

}  // namespace
}  // namespace velmora
