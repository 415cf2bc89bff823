#include "core/pattern.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

class PatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternTest, Matches) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(Pattern(c.pattern).Matches(c.name), c.matches)
      << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PatternTest,
    ::testing::Values(
        // pieces separated by ";", any piece matching lists the file
        PatternCase{"*.htm*;*.jp*", "a.htm", true}, PatternCase{"*.htm*;*.jp*", "b.HTML", true},
        PatternCase{"*.htm*;*.jp*", "c.jpeg", true}, PatternCase{"*.htm*;*.jp*", "d.png", false},
        // "*.*" matches every name, also one without a dot
        PatternCase{"*.*", "README", true}, PatternCase{"*.x", "README", false},
        // "?" is one character, not one byte
        PatternCase{"?.txt", "日.txt", true}, PatternCase{"??.txt", "日.txt", false},
        // letters match whatever their case, also beyond ASCII
        PatternCase{"ÄBC*", "äbc.doc", true}, PatternCase{"*.Doc", "x.DOC", true},
        // blanks around a piece are ignored, inside it they count
        PatternCase{" *.png ; *.gif ", "a.gif", true}, PatternCase{"a b*", "ab.txt", false},
        // "[" stands for itself
        PatternCase{"[x]*", "[x]1.txt", true}, PatternCase{"[x]*", "x1.txt", false},
        // empty pieces match nothing
        PatternCase{"", "a.htm", false}, PatternCase{";", "a.htm", false},
        PatternCase{"*.htm;;*.jp*", "b.jpg", true},
        // partial patterns typed one key at a time
        PatternCase{"*", "a.x", true}, PatternCase{"*.", "a.x", false},
        PatternCase{"*.", "a.", true},
        // a byte that is not UTF-8 is one character
        PatternCase{"?.txt", "\xff.txt", true}));

TEST(PatternWork, HostilePatternsFinish) {
  // A backtracking matcher takes exponential time on these; the linear one
  // answers at once.
  std::string name(200, 'a');
  EXPECT_FALSE(Pattern("*a*a*a*a*a*a*a*b").Matches(name));
  EXPECT_TRUE(Pattern(std::string(300, '*')).Matches(name));
  EXPECT_TRUE(Pattern("*a*a*a*a*a*a*a*").Matches(name));
}

}  // namespace
}  // namespace velmora
