#include "core/names.h"

#include <gtest/gtest.h>

#include <QChar>
#include <QString>
#include <algorithm>
#include <vector>

#include "platform/case_fold.h"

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

// The sort that folds each name once orders as FoldedLess does: names that
// fold alike (ASCII, Latin-1, titlecase digraphs, capital sharp s), one a
// prefix of another, bytes that are not UTF-8 (escaped, and ordered with
// U+DC80..U+DCFF), characters beyond the BMP, keys longer than their first
// eight bytes.
TEST(SortFolded, SameOrderAsFoldedLess) {
  std::vector<std::string> names = {"b.txt",
                                    "A.txt",
                                    "a.txt",
                                    "B.TXT",
                                    "\xc3\x84.txt",
                                    "\xc3\xa4.txt",
                                    "ab",
                                    "ABC",
                                    "abc",
                                    "\xc3\x9f",
                                    "\xe1\xba\x9e",
                                    "\xc7\x84",
                                    "\xc7\x85",
                                    "\xc7\x86",
                                    "bad\xff",
                                    "bad\xfe",
                                    "bad\xed\xb2\x80",
                                    "bad\xc3",
                                    "\xf0\x9f\x98\x80",
                                    "\xef\xbd\x81",
                                    "report_data_0001.htm",
                                    "Report_Data_0002.htm",
                                    "REPORT_DATA_0001.htm",
                                    "report_data_0001.HTM",
                                    "report_data_0001.htmx",
                                    "",
                                    "_",
                                    "Z"};
  std::vector<std::string> expected = names;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const std::string& a, const std::string& b) { return FoldedLess(a, b); });
  std::vector<std::uint32_t> items;
  for (std::uint32_t i = 0; i < names.size(); ++i) items.push_back(i);
  // Every starting order gives the same result.
  for (int round = 0; round < 3; ++round) {
    std::rotate(items.begin(), items.begin() + 7, items.end());
    std::vector<std::uint32_t> sorted = items;
    SortFolded(sorted, [&](std::uint32_t i) { return std::string_view(names[i]); });
    std::vector<std::string> got;
    for (std::uint32_t i : sorted) got.push_back(names[i]);
    EXPECT_EQ(got, expected) << "round " << round;
  }
}

// The program folds letters from a table of its own: for every code point
// the same as Qt's simple case folding, and for whole texts the same as
// QString's (a byte that begins no character as U+FFFD).
TEST(CaseFold, SameAsQtForEveryCodePointAndText) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    ASSERT_EQ(FoldChar(c), QChar::toCaseFolded(c)) << std::hex << static_cast<unsigned>(c);
  }
  for (const char* text : {"Sheet1", "\xc3\x84pfel \xe1\xba\x9e", "\xc7\x84\xc7\x85\xc7\x86",
                           "\xf0\x90\x90\x80 \xe1\x8e\xa0 \xea\xad\xb0", "bad\xff tail",
                           "\xed\xa0\x80 lone surrogate", ""}) {
    std::string qt = QString::fromUtf8(text).toCaseFolded().toStdString();
    EXPECT_EQ(FoldUtf8(text), qt) << text;
  }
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
