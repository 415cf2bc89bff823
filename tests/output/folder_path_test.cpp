/*
 * Checks how a folder path is cut into numbered parts and how names are escaped for a page's links
 * and text. The split object keeps its parts from entry 1 on, and in each table row the last
 * folder name equals the entry at the part count.
 */
#include "output/folder_path.h"

#include <gtest/gtest.h>

#include "output/html_escape.h"

namespace velmora {
namespace {

// A leading slash gives an empty entry 1, so /home/data/Web counts 4. With a trailing slash the
// count is 1 although entries 2 and 3 are filled, and the last name is then empty.
TEST(SplitFolderPath, Table) {
  struct Case {
    const char* path;
    std::vector<std::string> parts;  // from entry 1
    int count;
    const char* last;
  };
  for (const Case& c : std::vector<Case>{
           {"/", {"/"}, 1, "/"},
           {"/home/data/Web", {"", "home", "data", "Web"}, 4, "Web"},
           {"/home/data/", {"", "home", "data"}, 1, ""},
           {"Data", {"Data"}, 1, "Data"},
           {"", {""}, 1, ""},
       }) {
    FolderPathSplit split;
    split.SplitFolderPath(c.path);
    EXPECT_EQ(split.FolderPartCount, c.count) << c.path;
    for (std::size_t i = 0; i < c.parts.size(); ++i)
      EXPECT_EQ(split.FolderParts[i + 1], c.parts[i]) << c.path << " entry " << i + 1;
    EXPECT_EQ(split.LastFolderName(), c.last) << c.path;
  }
}

TEST(SplitFolderPath, NoLimitOnComponents) {
  std::string path;
  for (int i = 0; i < 300; ++i) path += "/d" + std::to_string(i);
  FolderPathSplit split;
  split.SplitFolderPath(path);
  // 300 folders plus the empty entry before the first slash.
  EXPECT_EQ(split.FolderPartCount, 301);
  EXPECT_EQ(split.LastFolderName(), "d299");
}

TEST(HtmlEscape, LinkTargetsAndText) {
  EXPECT_EQ(EscapeLinkTarget("/a/b c.htm"), "/a/b c.htm");
  // Left bare in a link, # or ? would end the path and %23 would be decoded.
  EXPECT_EQ(EscapeLinkTarget("/a/100%#1?.htm"), "/a/100%25%231%3F.htm");
  EXPECT_EQ(EscapeLinkTarget("/a\\b\t\r\n"), "/a%5Cb%09%0D%0A");
  EXPECT_EQ(EscapeLinkTarget("/a/x  "), "/a/x %20") << "only the very last blank";
  EXPECT_EQ(EscapeLinkTarget("/a/\"&<>.htm"), "/a/&quot;&amp;&lt;&gt;.htm");
  // the escapes themselves are escaped for HTML after the URL pass, once
  EXPECT_EQ(EscapeLinkTarget("/&%"), "/&amp;%25");
  EXPECT_EQ(EscapeHtmlText("日本 '%#?"), "日本 '%#?");
}

}  // namespace
}  // namespace velmora
