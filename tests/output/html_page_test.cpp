#include "output/html_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/html_escape.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::LocalEpoch;
using testing::ReadBytes;
using testing::TempTree;

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string Head(const std::string& f) {
  return Lines({"<html><head><title> Quillet(" + f + ")</title></head>",
                "<body bgcolor=#FFFFFF><p >" + f + "</P></TD>", "<!MyLink Start Position>"});
}

const std::string kTail =
    Lines({"<FONT size=-2><BR>from Quillet Application</P></FONT>", "</body></html>"});

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.today = [] { return CivilDate{2026, 12, 20}; };
    page = tree.Path("out/tempHTML.html");
  }
  void Enter(const std::string& relative) {
    ASSERT_EQ(session.view.SetDir1Folder(tree.Path(relative)), 0);
  }
  TempTree tree;
  Session session;
  std::string page;
};

TEST_F(PageTest, FolderPageLinksEachListedFileInOrder) {
  tree.MakeFile("Data/b.htm");
  tree.MakeFile("Data/a.htm");
  tree.MakeFile("Data/c.png");
  Enter("Data");
  session.view.SetStrFilterText("*.htm*");
  ASSERT_EQ(MakeFolderPage(session, page), "");
  std::string d = tree.Path("Data");
  EXPECT_EQ(ReadBytes(page), Head(d) +
                                 Lines({"<A href=\" " + d + "/a.htm \">a.htm</A><BR>",
                                        "<A href=\" " + d + "/b.htm \">b.htm</A><BR>"}) +
                                 kTail);
}

TEST_F(PageTest, FolderPageWithNothingListedHasFiveLines) {
  tree.MakeFile("Data/old.htm", "", LocalEpoch(2026, 1, 1));
  Enter("Data");
  session.view.SetStrFilterText("*.*");
  session.day.SetCheckOn(1);
  ASSERT_EQ(MakeFolderPage(session, page), "");
  EXPECT_EQ(ReadBytes(page), Head(tree.Path("Data")) + kTail);
}

TEST_F(PageTest, TreePageGroupsByFolder) {
  tree.MakeFile("Data/a.htm");
  tree.MakeFile("Data/b.htm");
  tree.MakeFile("Data/Sub/c.htm");
  tree.MakeFile("Data/Empty/x.txt");
  Enter("Data");
  session.view.SetStrFilterText("*.htm");
  ASSERT_EQ(MakeTreePage(session, page), "");
  std::string d = tree.Path("Data");
  EXPECT_EQ(ReadBytes(page),
            Head(d) +
                Lines({"<HR>", "Data     <FONT size=-2>(" + d + ")</FONT><BR>",
                       "<A href= \" " + d + "/a.htm \">a.htm</A><BR>",
                       "<A href= \" " + d + "/b.htm \">b.htm</A><BR>", "<HR>",
                       "Sub     <FONT size=-2>(" + d + "/Sub)</FONT><BR>",
                       "<A href= \" " + d + "/Sub/c.htm \">c.htm</A><BR>", "<HR>"}) +
                kTail);
  EXPECT_EQ(session.view.Dir1Path(), d);
}

TEST_F(PageTest, TreePageWithFilesOnlyInSubfoldersAndWithNothing) {
  tree.MakeFile("Data/Sub/c.htm");
  Enter("Data");
  session.view.SetStrFilterText("*.htm");
  ASSERT_EQ(MakeTreePage(session, page), "");
  std::string d = tree.Path("Data");
  EXPECT_EQ(ReadBytes(page),
            Head(d) +
                Lines({"<HR>", "Sub     <FONT size=-2>(" + d + "/Sub)</FONT><BR>",
                       "<A href= \" " + d + "/Sub/c.htm \">c.htm</A><BR>", "<HR>"}) +
                kTail);
  // Nothing collected: seven lines, one heading for an empty folder.
  session.view.SetStrFilterText("*.none");
  ASSERT_EQ(MakeTreePage(session, page), "");
  EXPECT_EQ(ReadBytes(page), Head(d) + Lines({"<HR>", "     <FONT size=-2>()</FONT><BR>"}) + kTail);
}

TEST_F(PageTest, NamesCannotChangeThePage) {
  tree.MakeFile("D/<b>&\"x\".htm");
  tree.MakeFile("D/100%#1?.htm");
  Enter("D");
  session.view.SetStrFilterText("*.htm");
  ASSERT_EQ(MakeFolderPage(session, page), "");
  std::string d = tree.Path("D");
  EXPECT_EQ(ReadBytes(page),
            Head(d) +
                Lines({"<A href=\" " + d + "/100%25%231%3F.htm \">100%#1?.htm</A><BR>",
                       "<A href=\" " + d +
                           "/&lt;b&gt;&amp;&quot;x&quot;.htm \">&lt;b&gt;&amp;&quot;x&quot;"
                           ".htm</A><BR>"}) +
                kTail);
}

// A name that is not UTF-8 reaches the file again only as %XX in the link
// target: the browser decodes the page as text and would turn the byte into
// something else. The link text keeps the bytes; valid names stay as they
// are.
TEST(LinkTargetBytes, BytesOutsideValidUtf8BecomePercentEscapes) {
  struct Row {
    std::string target;
    std::string expected;
  } rows[] = {
      {"/d/a\xff.htm", "/d/a%FF.htm"},
      {"/d/\xe6\x97\xa5\xe6\x9c\xac.htm", "/d/\xe6\x97\xa5\xe6\x9c\xac.htm"},  // 日本
      {"/d/\xc3\xa9\xf0\x9f\x98\x80", "/d/\xc3\xa9\xf0\x9f\x98\x80"},          // é and an emoji
      {"/d/\xc0\xaf", "/d/%C0%AF"},                                            // an overlong "/"
      {"/d/\xed\xa0\x80", "/d/%ED%A0%80"},                                     // a surrogate
      {"/d/\xf4\x90\x80\x80", "/d/%F4%90%80%80"},                              // past U+10FFFF
      {"/d/\xe3\x81", "/d/%E3%81"},      // cut short at the end
      {"/d/\xe3\x81x", "/d/%E3%81x"},    // cut short by ASCII
      {"/d/\x82\xa0%", "/d/%82%A0%25"},  // Shift_JIS bytes next to a %
      {"/\xff/a ", "/%FF/a%20"},
  };
  for (const Row& row : rows) EXPECT_EQ(EscapeLinkTarget(row.target), row.expected) << row.target;
}

// A name that the tree page copies unescaped is one that both escapes keep,
// for every byte in the middle and at the end; ordinary names are copied.
TEST(LinkTargetBytes, ANameCopiedUnescapedIsOneBothEscapesKeep) {
  for (int b = 0; b < 256; ++b) {
    for (const std::string& name : {"a" + std::string(1, static_cast<char>(b)) + "b",
                                    "ab" + std::string(1, static_cast<char>(b))}) {
      if (EscapesKeep(name)) {
        EXPECT_EQ(EscapeLinkTarget(name), name) << b;
        EXPECT_EQ(EscapeHtmlText(name), name) << b;
      }
    }
  }
  for (const char* name : {"report_Data-0001.htm", "IMG 2024 (3).jpg", "", "a'b,c;d=e+f~g.txt"})
    EXPECT_TRUE(EscapesKeep(name)) << name;
  for (const char* name : {"a ", "a&b", "100%", "\xe5\x86\x99\xe7\x9c\x9f.jpg"})
    EXPECT_FALSE(EscapesKeep(name)) << name;
}

TEST_F(PageTest, ANameThatIsNotUtf8LinksToItsFile) {
  tree.MakeFile("D\xfe/a\xff.htm");
  tree.MakeFile("D\xfe/b.htm");
  Enter("D\xfe");
  ASSERT_EQ(MakeFolderPage(session, page), "");
  std::string d = tree.Path("D\xfe");
  std::string escaped = tree.Path("D%FE");
  EXPECT_EQ(ReadBytes(page), Head(d) +
                                 Lines({"<A href=\" " + escaped + "/a%FF.htm \">a\xff.htm</A><BR>",
                                        "<A href=\" " + escaped + "/b.htm \">b.htm</A><BR>"}) +
                                 kTail);
  ASSERT_EQ(MakeTreePage(session, page), "");
  EXPECT_NE(ReadBytes(page).find("<A href= \" " + escaped + "/a%FF.htm \">a\xff.htm</A><BR>"),
            std::string::npos)
      << ReadBytes(page);
}

// A directional control makes a name read as another ("photo<RLO>gpj.exe"
// shows as "photoexe.jpg"): the text shows each one as its mark, the link
// target keeps the bytes. A lone E2 byte or a neighbour of the controls
// (U+2029, U+206A) stays.
TEST_F(PageTest, DirectionControlsAreShownAsMarksWhileTargetsKeepTheBytes) {
  const std::string rlo = "\xE2\x80\xAE", lri = "\xE2\x81\xA6", lre = "\xE2\x80\xAA";
  const std::string pdi = "\xE2\x81\xA9", ps = "\xE2\x80\xA9", iss = "\xE2\x81\xAA";
  std::string name = "photo" + rlo + "gpj.exe";
  std::string other = lre + lri + pdi + ps + iss + "\xE2.txt";
  tree.MakeFile("D/" + name);
  tree.MakeFile("D/" + other);
  Enter("D");
  session.view.SetStrFilterText("*");
  ASSERT_EQ(MakeFolderPage(session, page), "");
  std::string d = tree.Path("D");
  EXPECT_EQ(ReadBytes(page),
            Head(d) +
                Lines({"<A href=\" " + d + "/" + name + " \">photo[U+202E]gpj.exe</A><BR>",
                       "<A href=\" " + d + "/" + lre + lri + pdi + ps + iss + "%E2.txt \">" +
                           "[U+202A][U+2066][U+2069]" + ps + iss + "\xE2.txt</A><BR>"}) +
                kTail);
  ASSERT_EQ(MakeTreePage(session, page), "");
  EXPECT_NE(ReadBytes(page).find("<A href= \" " + d + "/" + name + " \">photo[U+202E]gpj.exe</A>"),
            std::string::npos)
      << ReadBytes(page);
}

TEST_F(PageTest, FailedWriteKeepsThePreviousPageAndSaysWhy) {
  tree.MakeFile("D/a.htm");
  Enter("D");
  ASSERT_EQ(MakeFolderPage(session, page), "");
  std::string before = ReadBytes(page);
  tree.MakeFile("D/b.htm");
  Enter("D");
  // A folder that cannot be written (root ignores the bits, so take away
  // the folder itself by making the page path a folder's child of a file).
  std::string bad = tree.Path("D/a.htm/tempHTML.html");
  std::string message = MakeFolderPage(session, bad);
  EXPECT_EQ(message.rfind(kPageFailMessage, 0), 0u) << message;
  EXPECT_NE(message.find(bad), std::string::npos) << "names the file";
  EXPECT_EQ(ReadBytes(page), before);
}

TEST_F(PageTest, AFileThatVanishedIsSkippedAndNamed) {
  tree.MakeFile("D/a.htm");
  tree.MakeFile("D/b.htm");
  Enter("D");
  unlink(tree.Path("D/a.htm").c_str());
  ASSERT_EQ(MakeFolderPage(session, page), "");
  std::string d = tree.Path("D");
  EXPECT_EQ(ReadBytes(page),
            Head(d) + Lines({"<A href=\" " + d + "/b.htm \">b.htm</A><BR>"}) + kTail);
  ASSERT_EQ(session.skips.size(), 1u);
  EXPECT_EQ(session.skips.items()[0].path, d + "/a.htm");
}

// The batch program writes the tree page as the walk goes; it is the page
// written after the walk, byte for byte, with the same skips, for pages with
// groups, with none, and with names that need escaping.
TEST_F(PageTest, TreePageWrittenAsWalkedIsTheSamePage) {
  tree.MakeFile("D/a.htm");
  tree.MakeFile("D/<b>&\"x\".htm");
  tree.MakeFile("D/Sub /100%#1?.htm");
  tree.MakeFile("D/Sub /old.htm", "", LocalEpoch(2025, 1, 1));
  tree.MakeFile("D/Only pictures/p.jpg");
  tree.MakeFile("D/\xfe/a\xff.htm");
  tree.MakeFile("D/e/f/g/deep.htm");
  // Listed by the folder's read, but its facts cannot be read.
  ASSERT_EQ(symlink("missing.htm", tree.Path("D/e/f/g/dangling.htm").c_str()), 0)
      << std::strerror(errno);
  struct Case {
    const char* pattern;
    bool day_window;
  } cases[] = {{"*.htm", false}, {"*.*", false}, {"*.none", false}, {"*.htm", true}};
  for (const Case& c : cases) {
    std::string pages[2];
    std::vector<std::string> skips[2];
    for (int as_walked = 0; as_walked < 2; ++as_walked) {
      Session s;
      s.today = [] { return CivilDate{2026, 12, 20}; };
      ASSERT_EQ(s.view.SetDir1Folder(tree.Path("D")), 0);
      s.view.SetStrFilterText(c.pattern);
      if (c.day_window) {
        s.day.CheckBoxRule(1);
        s.day.SetDayFrom(0);
        s.day.SetDayAbout(30);
      }
      ASSERT_EQ(as_walked ? MakeTreePageAsWalked(s, page) : MakeTreePage(s, page), "");
      pages[as_walked] = ReadBytes(page);
      for (const Skip& skip : s.skips.items()) skips[as_walked].push_back(skip.path);
    }
    EXPECT_EQ(pages[1], pages[0]) << c.pattern;
    EXPECT_EQ(skips[1], skips[0]) << c.pattern;
  }
}

}  // namespace
}  // namespace velmora
