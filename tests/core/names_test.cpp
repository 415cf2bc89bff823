#include "core/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace velmora {
namespace {

TEST(FoldedLess, OrdersByFoldedCodePointsThenBytes) {
  std::vector<std::string> names = {"b.txt", "A.txt",    "a.txt", "B.TXT", "10.txt",
                                    "9.txt", "日本.txt", "Ä.txt", "ä.txt", "_.txt"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return FoldedLess(a, b); });
  // No natural number order: "10" before "9". Case-folded equals keep
  // byte order ("A" 0x41 before "a" 0x61). "_" (0x5F) sorts before
  // letters because letters fold to lower case (0x61...).
  std::vector<std::string> expected = {"10.txt", "9.txt", "_.txt", "A.txt", "a.txt",
                                       "B.TXT",  "b.txt", "Ä.txt", "ä.txt", "日本.txt"};
  EXPECT_EQ(names, expected);
}

TEST(FoldedLess, PrefixComesFirst) {
  EXPECT_TRUE(FoldedLess("ab", "ABC"));
  EXPECT_FALSE(FoldedLess("ABC", "ab"));
  EXPECT_FALSE(FoldedLess("x", "x"));
}

TEST(Names, DropLastCharsCountsCharacters) {
  EXPECT_EQ(DropLastChars("page.htm", 4), "page");
  EXPECT_EQ(DropLastChars("page.html", 4), "page.");
  EXPECT_EQ(DropLastChars("日本語.htm", 4), "日本語");
  EXPECT_EQ(DropLastChars("ページ.htm", 4), "ページ");
  EXPECT_EQ(DropLastChars("a.h", 4), "");
  EXPECT_EQ(DropLastChars(".htm", 4), "");
}

}  // namespace
}  // namespace velmora
