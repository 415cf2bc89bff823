/*
 * Checks how a walked folder tree becomes a list of files and how that list is saved as text.
 * Entries come either from a walk, filtered by the session's pattern and day window, or from
 * direct adds. A save returns an empty string on success and puts names it cannot write into a
 * separate skip list, so a successful save may still hold fewer lines than the list has entries.
 */
#include "output/all_file_list.h"

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::LocalEpoch;
using testing::ReadBytes;
using testing::TempTree;

// The files are made with b before a, yet a comes first in the list, and a folder's own files come
// before those of its subfolder. The pattern drops d.txt and the day window drops old.htm.
TEST(AllFileList, ListWalkAddsListedFilesInWalkOrderAndReplacesTheList) {
  TempTree tree;
  std::int64_t recent = LocalEpoch(2026, 12, 18, 10);
  tree.MakeFile("T/b.htm", "", recent);
  tree.MakeFile("T/a.htm", "", recent);
  tree.MakeFile("T/old.htm", "", LocalEpoch(2025, 1, 1));
  tree.MakeFile("T/Sub dir/c.htm", "", recent);
  tree.MakeFile("T/Sub dir/d.txt", "", recent);
  Session session;
  // Fixes today so that the day window does not depend on the clock: the recent files are 2 days
  // old, old.htm is 718.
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
  EXPECT_EQ(entries,
            (std::vector<std::string>{t + "   a.htm", t + "   b.htm", t + "/Sub dir   c.htm"}));
  EXPECT_EQ(list.Folder(2), t + "/Sub dir");
  EXPECT_EQ(list.Name(2), "c.htm");
}

TEST(AllFileList, SaveWritesCrLfLinesAsBytesAndReplacesTheFile) {
  TempTree tree;
  AllFileList list;
  // The name is passed first and the folder second, the reverse of the order in the written line.
  list.AddListEntry("日本語.htm", "/データ");
  list.AddListEntry("\xff\xfe.htm", "/");
  std::string out = tree.MakeFile("list.txt", "old contents that are longer");
  SkipList unwritable;
  ASSERT_EQ(SaveFileListTo(list, out, unwritable), "");
  EXPECT_EQ(ReadBytes(out), "/データ   日本語.htm\r\n/   \xff\xfe.htm\r\n");
  EXPECT_TRUE(unwritable.empty());
  // The first save left 40 bytes in the file, so the empty result below shows that nothing of an
  // earlier save survives.
  list.ClearAllFileList();
  ASSERT_EQ(SaveFileListTo(list, out, unwritable), "");
  EXPECT_EQ(ReadBytes(out), "") << "an empty list gives an empty file";
}

// Each entry takes one line, so a line feed inside a name would read back as two entries. The save
// leaves such an entry out, still succeeds, and reports folder and name joined by a slash.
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

TEST(AllFileList, SaveEncodings) {
  struct Case {
    const char* label;
    ListEncoding encoding;
    std::vector<std::pair<std::string, std::string>> entries;  // folder, name
    std::string bytes;
    std::vector<std::string> unwritable;
  };
  const std::string sjis = "\x83\x66\x81\x5b\x83\x5e";  // データ: trail bytes 0x5b, 0x5e
  // A cp932 entry is written only if its bytes read back as the same name. Byte 0x5c reads back as
  // a backslash, so a\b.txt is written and a¥b.txt is not; 81 60 reads back as ～, so 〜 is left
  // out. The folder counts too: /ä drops the plain name y.
  for (const Case& c : std::vector<Case>{
           {"bytes as they are",
            ListEncoding::kBytes,
            {{"/データ", "\xff.txt"}},
            "/データ   \xff.txt\r\n",
            {}},
           {"a mark before the first line only",
            ListEncoding::kUtf8Bom,
            {{"/d", "a\nb"}, {"/d", "é"}, {"/d", "\xff"}},
            "\xEF\xBB\xBF/d   é\r\n/d   \xff\r\n",
            {"/d/a\nb"}},
           {"an empty list stays empty", ListEncoding::kUtf8Bom, {}, "", {}},
           {"Japanese and ASCII converted",
            ListEncoding::kCp932,
            {{"/データ", "a~\\b ①.txt"}, {"/x", "ｶﾅ"}},
            "/" + sjis + "   a~\\b \x87\x40.txt\r\n/x   \xb6\xc5\r\n",
            {}},
           {"names the code page lacks are left out",
            ListEncoding::kCp932,
            {{"/x", "😀"}, {"/x", "ok"}, {"/ä", "y"}, {"/x", "한"}},
            "/x   ok\r\n",
            {"/x/😀", "/ä/y", "/x/한"}},
           {"names whose bytes read back as other names are left out",
            ListEncoding::kCp932,
            {{"/x", "a¥b.txt"},
             {"/x", "a\\b.txt"},
             {"/x", "x〜.txt"},
             {"/x", "x～.txt"},
             {"/x", "p‾.txt"},
             {"/x", "p~.txt"},
             {"/¥", "y"}},
            "/x   a\\b.txt\r\n/x   x\x81\x60.txt\r\n/x   p~.txt\r\n",
            {"/x/a¥b.txt", "/x/x〜.txt", "/x/p‾.txt", "/¥/y"}},
           {"bytes that are not UTF-8 are left out",
            ListEncoding::kCp932,
            {{"/x", "\xff"}, {"/x", "\xc0\xaf"}, {"/x", "\xed\xa0\x80"}, {"/x", "\xe6\x97"}},
            "",
            {"/x/\xff", "/x/\xc0\xaf", "/x/\xed\xa0\x80", "/x/\xe6\x97"}},
       }) {
    // A new tree, list and skip list for each case keep one case's output and skips out of the
    // next.
    TempTree tree;
    AllFileList list;
    for (const auto& [folder, name] : c.entries) list.AddListEntry(name, folder);
    SkipList unwritable;
    std::string out = tree.Path("list.txt");
    ASSERT_EQ(SaveFileListTo(list, out, unwritable, c.encoding), "") << c.label;
    EXPECT_EQ(ReadBytes(out), c.bytes) << c.label;
    std::vector<std::string> named;
    for (const Skip& skip : unwritable.items()) named.push_back(skip.path);
    // Skipped paths are compared in the order the entries were added.
    EXPECT_EQ(named, c.unwritable) << c.label;
  }
}

// Matching is case-sensitive, and an unknown or empty name gives no value instead of a default
// encoding.
TEST(AllFileList, EncodingNames) {
  EXPECT_EQ(ParseListEncoding("utf-8-bom"), ListEncoding::kUtf8Bom);
  EXPECT_EQ(ParseListEncoding("cp932"), ListEncoding::kCp932);
  EXPECT_EQ(ParseListEncoding("CP932"), std::nullopt);
  EXPECT_EQ(ParseListEncoding(""), std::nullopt);
}

TEST(AllFileList, SaveFailureNamesTheFile) {
  TempTree tree;
  AllFileList list;
  list.AddListEntry("a.htm", "/x");
  SkipList unwritable;
  // The folder "missing" is never made, so the file cannot be created there.
  std::string bad = tree.Path("missing/list.txt");
  std::string message = SaveFileListTo(list, bad, unwritable);
  EXPECT_NE(message.find(bad), std::string::npos) << message;
}

}  // namespace
}  // namespace velmora
