// Hostile and malformed patterns: no crash, an empty piece matches nothing,
// "[" stands for itself, and pieces built to make a backtracking matcher
// run for ages finish (a matcher that backtracked would not finish on the
// 200-character names below within the test's time limit).
#include <gtest/gtest.h>

#include <random>

#include "core/names.h"
#include "core/pattern.h"
#include "core/session.h"
#include "faults/fault_support.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

struct PatternCase {
  const char* label;
  std::string pattern;
  std::vector<std::string> listed;
  std::vector<std::string> not_listed;
};
// Shown by its label, not as a dump of its bytes.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.label; }

class HostilePatterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(HostilePatterns, MatchAsTheRulesSay) {
  const PatternCase& c = GetParam();
  Pattern pattern(c.pattern);
  for (const std::string& name : c.listed) EXPECT_TRUE(pattern.Matches(name)) << name;
  for (const std::string& name : c.not_listed) EXPECT_FALSE(pattern.Matches(name)) << name;
}

const std::string k200a(200, 'a');
const std::string k199aB = std::string(199, 'a') + "b";
const std::string k300Stars(300, '*');

INSTANTIATE_TEST_SUITE_P(
    Patterns, HostilePatterns,
    ::testing::Values(
        PatternCase{"Empty", "", {}, {"a.htm", "noext", "*"}},
        PatternCase{"OnlySeparator", ";", {}, {"a.htm", "noext"}},
        PatternCase{"OnlyBlanksAndSeparators", "  ;  ; ", {}, {"a.htm"}},
        PatternCase{"EmptyPieceBetweenTwo",
                    "*.htm;;*.jp*",
                    {"a.htm", "b.JPEG", "c.jp"},
                    {"d.png", "e.html", "noext"}},
        PatternCase{"BracketIsLiteral", "[x]*", {"[x]file", "[X]", "[x]"}, {"xfile", "x", "[y]z"}},
        PatternCase{"ThreeHundredStars", k300Stars, {"a", "noext", "a.b", k200a}, {}},
        PatternCase{"ThreeHundredStarsThenB", k300Stars + "b", {k199aB, "b"}, {k200a, "a"}},
        PatternCase{"ManyStarsAgainstALongName", "*a*a*a*a*a*a*a*b", {k199aB}, {k200a}},
        PatternCase{"QuestionsAgainstALongName",
                    "*?a?a?a?a?a?a?a?b",
                    {std::string(198, 'a') + "ab"},
                    {k200a}},
        PatternCase{"StarOverAStarInTheName", "*", {"*ab.txt", "*", "a*"}, {}},
        PatternCase{"StarAfterALiteralOverStarsInTheName",
                    "x*z.txt",
                    {"x*yz.txt", "x*z.txt", "x**z.txt", "xz.txt"},
                    {"x*y.txt"}},
        PatternCase{
            "StarsAndQuestionsInTheNameAreCharacters", "a?*", {"a?", "a*", "a??*"}, {"a", "?a"}},
        PatternCase{"QuestionIsOneCharacterNotOneByte",
                    "a?c",
                    {"a\xff"
                     "c",
                     "a\xc3\xa9"
                     "c",
                     "A\xe3\x81\x82"
                     "C"},
                    {"abbc", "ac",
                     "a\xc3\xa9\xc3\xa9"
                     "c"}}),
    [](const auto& info) { return std::string(info.param.label); });

// The matcher against the rule written out plainly (a table of which
// prefix of the pattern matches which prefix of the name), on random names
// and patterns that hold "*" and "?" in both, letters of either case, a
// character of two bytes and a byte that is not UTF-8.
bool ReferenceMatch(const std::u32string& p, const std::u32string& n) {
  std::vector<std::vector<char>> m(p.size() + 1, std::vector<char>(n.size() + 1, 0));
  m[0][0] = 1;
  for (std::size_t i = 1; i <= p.size(); ++i) {
    for (std::size_t j = 0; j <= n.size(); ++j) {
      if (p[i - 1] == U'*')
        m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
      else if (j > 0)
        m[i][j] = m[i - 1][j - 1] && (p[i - 1] == U'?' || p[i - 1] == n[j - 1]);
    }
  }
  return m[p.size()][n.size()];
}

std::u32string Folded(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) out.push_back(FoldChar(NextChar(s, i)));
  return out;
}

TEST(PatternDifferential, AgreesWithAPlainMatcherOnRandomNamesAndPatterns) {
  const std::vector<std::string> pieces = {"a", "b",        "A",        "*",   "?",
                                           ".", "\xc3\xa9", "\xc3\x89", "\xff"};
  std::mt19937 random(20261220);
  auto make = [&](std::size_t max_length) {
    std::string text;
    std::size_t length = random() % (max_length + 1);
    for (std::size_t i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    return text;
  };
  int mismatches = 0;
  for (int round = 0; round < 20000 && mismatches < 10; ++round) {
    std::string pattern_text = make(6);
    std::string name = make(9);
    if (pattern_text.empty()) continue;  // an empty pattern matches nothing
    bool expected = pattern_text == "*.*" || ReferenceMatch(Folded(pattern_text), Folded(name));
    bool got = Pattern(pattern_text).Matches(name);
    if (got != expected) {
      ++mismatches;
      ADD_FAILURE() << "pattern \"" << pattern_text << "\" name \"" << name << "\": matcher says "
                    << got << ", the rule " << expected;
    }
  }
}

// The same patterns through the file list: what File1 lists, on real files.
TEST(HostilePatternsInFile1, EmptyPiecesListNothingAndTheViewStaysUsable) {
  testing::TempTree tree;
  tree.MakeFile("a.htm");
  tree.MakeFile("[x]b.jpg");
  tree.MakeFile(k200a);
  tree.MakeFile(k199aB);
  Session session;
  testing::StartSession(session, tree.root());
  struct Row {
    std::string pattern;
    std::size_t listed;
  };
  for (const Row& row : {Row{"", 0}, Row{";", 0}, Row{"*.htm;;*.jp*", 2}, Row{"[x]*", 1},
                         Row{k300Stars, 4}, Row{"*a*a*a*a*a*a*a*b", 1}}) {
    session.view.SetStrFilterText(row.pattern);
    EXPECT_EQ(session.view.File1Count(), row.listed) << "pattern " << row.pattern;
  }
}

}  // namespace
}  // namespace velmora
