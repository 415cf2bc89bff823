/*
 * Checks the text made from a list of skipped paths: an optional headline, one "path: reason" line
 * per item up to a cap, a closing line counting the rest, and an optional footer.
 */
#include "core/skip_list.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(FormatSkips, Table) {
  SkipList three;
  three.Add("/a", "理由 1");
  three.Add("/b", "理由 2");
  three.Add("/c", "理由 3");
  struct Case {
    const char* label;
    SkipFormat format;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {"headline and every line",
            {.headline = "見出し"},
            "見出し\n/a: 理由 1\n/b: 理由 2\n/c: 理由 3"},
           {"capped",
            {.headline = "見出し", .max_lines = 2},
            "見出し\n/a: 理由 1\n/b: 理由 2\n… ほか 1 件"},
           {"exactly at the cap",
            {.headline = "h", .max_lines = 3},
            "h\n/a: 理由 1\n/b: 理由 2\n/c: 理由 3"},
           {"prefix and footer, no headline",
            {.line_prefix = "> ", .footer = "3 件"},
            "> /a: 理由 1\n> /b: 理由 2\n> /c: 理由 3\n3 件"},
           {"nothing shown", {.max_lines = 0}, "… ほか 3 件"},
       }) {
    EXPECT_EQ(FormatSkips(three, c.format), c.text) << c.label;
  }
  // With no items, neither an item line nor a count of the rest follows the headline, so there is
  // no trailing line break either.
  EXPECT_EQ(FormatSkips(SkipList(), {.headline = "h"}), "h");
}

TEST(FormatSkips, TheSkipMessageShowsTwentyLines) {
  SkipList skips;
  for (int i = 0; i < 25; ++i) skips.Add("/f" + std::to_string(i), EACCES);
  std::string text = skips.Message();
  // rfind from position 0 can match only at the start, so this is a prefix test; it stops before
  // the reason, which is the system's text for EACCES.
  EXPECT_EQ(text.rfind("読めなかったフォルダ・ファイルが 25 件あり、飛ばしました。\n/f0: ", 0), 0u)
      << text;
  EXPECT_NE(text.find("\n/f19: "), std::string::npos);
  EXPECT_EQ(text.find("\n/f20: "), std::string::npos);
  // 25 items less the 20 shown, f0 to f19, leave 5 for the last line.
  EXPECT_EQ(text.substr(text.rfind('\n')), "\n… ほか 5 件");
}

}  // namespace
}  // namespace velmora
