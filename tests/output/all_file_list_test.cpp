#include "output/all_file_list.h"

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::LocalEpoch;
using testing::ReadBytes;
using testing::TempTree;

TEST(SplitListEntry, Table) {
  struct Case {
    const char* entry;
    const char* folder;
    const char* file;
  };
  for (const Case& c : std::vector<Case>{
           {"/web/docs   page.htm", "/web/docs", "page.htm"},
           {"/My Documents   a b.htm", "/My Documents", "a b.htm"},
           {"/   a.htm", "/", "a.htm"},
           {"/x   a   b.htm", "/x", "a   b.htm"},  // the first run separates
           {"no separator", "", ""},
       }) {
    EntrySplit split;
    split.SplitListEntry(c.entry);
    EXPECT_EQ(split.gstrEntryFolder, c.folder) << c.entry;
    EXPECT_EQ(split.gstrEntryFile, c.file) << c.entry;
  }
}

TEST(AllFileList, ListWalkAddsListedFilesInWalkOrderAndReplacesTheList) {
  TempTree tree;
  std::int64_t recent = LocalEpoch(2026, 12, 18, 10);
  tree.MakeFile("T/b.htm", "", recent);
  tree.MakeFile("T/a.htm", "", recent);
  tree.MakeFile("T/old.htm", "", LocalEpoch(2025, 1, 1));
  tree.MakeFile("T/Sub dir/c.htm", "", recent);
  tree.MakeFile("T/Sub dir/d.txt", "", recent);
  Session session;
  session.today = [] { return CivilDate{2026, 12, 20}; };
  ASSERT_EQ(session.view.SetDir1Folder(tree.Path("T")), 0);
  session.view.SetStrFilterText("*.htm");
  session.day.SetCheckOn(1);
  session.day.SetDayFrom(7);
  AllFileList list;
  ListTree(session, list);
  ListTree(session, list);  // twice gives the list once
  std::string t = tree.Path("T");
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < list.Count(); ++i) entries.push_back(list.Entry(i));
  EXPECT_EQ(entries, (std::vector<std::string>{t + "   a.htm", t + "   b.htm",
                                               t + "/Sub dir   c.htm"}));
  EXPECT_EQ(list.Folder(2), t + "/Sub dir");
  EXPECT_EQ(list.Name(2), "c.htm");
}

TEST(AllFileList, SaveWritesCrLfLinesAsBytesAndReplacesTheFile) {
  TempTree tree;
  AllFileList list;
  list.AddListEntry("日本語.htm", "/データ");
  list.AddListEntry("\xff\xfe.htm", "/");
  std::string out = tree.MakeFile("list.txt", "old contents that are longer");
  SkipList unwritable;
  ASSERT_EQ(SaveFileListTo(list, out, unwritable), "");
  EXPECT_EQ(ReadBytes(out), "/データ   日本語.htm\r\n/   \xff\xfe.htm\r\n");
  EXPECT_TRUE(unwritable.empty());
  list.ClearAllFileList();
  ASSERT_EQ(SaveFileListTo(list, out, unwritable), "");
  EXPECT_EQ(ReadBytes(out), "") << "an empty list gives an empty file";
}

TEST(AllFileList, ANameWithALineBreakIsLeftOutOfTheFileAndNamed) {
  TempTree tree;
  AllFileList list;
  list.AddListEntry("a.htm", "/x");
  list.AddListEntry("bad\nname.htm", "/x");
  list.AddListEntry("c.htm", "/x");
  SkipList unwritable;
  std::string out = tree.Path("list.txt");
  ASSERT_EQ(SaveFileListTo(list, out, unwritable), "");
  EXPECT_EQ(ReadBytes(out), "/x   a.htm\r\n/x   c.htm\r\n");
  ASSERT_EQ(unwritable.size(), 1u);
  EXPECT_EQ(unwritable.items()[0].path, "/x/bad\nname.htm");
  EXPECT_EQ(list.Count(), 3u) << "the entry stays in the list";
}

TEST(AllFileList, SaveFailureNamesTheFile) {
  TempTree tree;
  AllFileList list;
  list.AddListEntry("a.htm", "/x");
  SkipList unwritable;
  std::string bad = tree.Path("missing/list.txt");
  std::string message = SaveFileListTo(list, bad, unwritable);
  EXPECT_NE(message.find(bad), std::string::npos) << message;
}

}  // namespace
}  // namespace velmora
