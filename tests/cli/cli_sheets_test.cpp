// The sheet commands with --xlsx: an office of the batch program's own, its
// workbook saved, and the file opened again by LibreOffice to read it back.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::TempTree;

testing::ProgramRun RunArgs(const std::vector<std::string>& args) {
  testing::ProgramCall call;
  call.argv = args;
  return testing::RunProgram(call);
}

// Each sheet of the workbook as CSV text, by file name "<book>-<sheet>.csv".
std::map<std::string, std::string> SheetsAsCsv(const TempTree& tree, const std::string& book) {
  std::string out = tree.MakeFolder("csv");
  std::string profile = "-env:UserInstallation=file://" + tree.Path("lo-profile");
  std::string filter =
      "csv:Text - txt - csv (StarCalc):44,34,UTF8,1,,0,false,true,true,false,false,-1";
  testing::ProgramRun convert = RunArgs({"soffice", profile, "--headless", "--norestore",
                                     "--convert-to", filter, "--outdir", out, book});
  EXPECT_EQ(convert.status, 0) << convert.err;
  std::map<std::string, std::string> sheets;
  for (const auto& entry : std::filesystem::directory_iterator(out))
    sheets[entry.path().filename().string()] = ReadBytes(entry.path().string());
  return sheets;
}

TEST(CliSheets, TreeSheetsWritesAWorkbookOfOneSheetPerFolderWithFiles) {
  TempTree tree;
  tree.MakeFile("Top/a.htm", "aa", testing::LocalEpoch(2026, 3, 4, 5, 6, 7));
  tree.MakeFile("Top/=1+2.htm", "b", testing::LocalEpoch(2026, 3, 4));
  tree.MakeFile("Top/Empty/x.txt");
  tree.MakeFile("Top/Sub/00123.htm", "ccc");
  std::string book = tree.Path("book.xlsx");
  testing::ProgramRun run =
      RunArgs({VELMORA_CLI, "tree-sheets", tree.Path("Top"), "--pattern", "*.htm", "--xlsx", book});
  ASSERT_EQ(run.status, 0) << run.err;
  auto sheets = SheetsAsCsv(tree, book);
  ASSERT_EQ(sheets.size(), 2u) << "no sheet for a folder without matching files";
  std::string top = sheets["book-Top.csv"];
  std::string t = tree.Path("Top");
  EXPECT_EQ(top.substr(0, top.find("1,=1+2.htm")),
            "フォルダ," + t + ",,,,\n全ファイル数  ,2,,,,\n表示ファイル数  ,2,,,,\n"
            ",,更新日時,サイズ,作成日時,経過日数\n")
      << top;
  EXPECT_NE(top.find("1,=1+2.htm,3/4 12:00 AM,1,"), std::string::npos) << top;
  EXPECT_NE(top.find("2,a.htm,3/4 5:06 AM,2,"), std::string::npos) << top;
  EXPECT_NE(top.find("\nサブフォルダ," + t + "/Empty,"), std::string::npos) << top;
  EXPECT_NE(sheets["book-Sub.csv"].find("1,00123.htm,"), std::string::npos);
}

TEST(CliSheets, NoSheetMadeWritesNoFile) {
  TempTree tree;
  tree.MakeFile("Top/x.txt");
  std::string book = tree.Path("book.xlsx");
  testing::ProgramRun run =
      RunArgs({VELMORA_CLI, "tree-sheets", tree.Path("Top"), "--pattern", "*.htm", "--xlsx", book});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(std::filesystem::exists(book));
  EXPECT_NE(run.err.find(book), std::string::npos) << run.err;
}

}  // namespace
}  // namespace velmora
