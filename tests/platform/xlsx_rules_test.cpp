// The workbook file's rules for cell text, column widths, sheet names, the
// office's typing of texts and the numbers the parts hold, without an
// office.
#include <gtest/gtest.h>

#include "platform/markup_escape.h"
#include "platform/spreadsheet/spreadsheet_cells.h"
#include "platform/spreadsheet/xlsx/cell_formats.h"
#include "platform/spreadsheet/xlsx/column_width.h"
#include "platform/spreadsheet/xlsx/sheet_names.h"
#include "platform/spreadsheet/xlsx/xlsx_text.h"
#include "platform/spreadsheet/xlsx/xml_writer.h"

namespace velmora {
namespace {

TEST(XlsxRules, CellTextIsEscapedSoThatAReaderDecodesTheTextGiven) {
  struct Case {
    std::string text;
    std::string file;
  };
  for (const Case& c : std::vector<Case>{
           {"plain.txt", "plain.txt"},
           {"a<b>&c", "a&lt;b&gt;&amp;c"},
           {"tab\tline\n", "tab\tline\n"},
           {"c\x01"
            "d\r",
            "c_x0001_d_x000D_"},
           {"n\xEF\xBF\xBE\xEF\xBF\xBF", "n_xFFFE__xFFFF_"},
           // Texts that read as escapes keep their own underscore escaped.
           {"_x005F_.txt", "_x005F_x005F_.txt"},
           {"_x000D_b.txt", "_x005F_x000D_b.txt"},
           {"A_x0009_B.txt", "A_x005F_x0009_B.txt"},
           {"_xabcd_", "_x005F_xabcd_"},
           {"__x0041__", "__x005F_x0041__"},
           {"_x0041__x0042_", "_x005F_x0041__x005F_x0042_"},
           // An escaped control character after an underscore.
           {"_\x01", "__x0001_"},
           // Not escapes: a digit short, no closing underscore, not hex, an
           // upper-case X.
           {"_x123_", "_x123_"},
           {"_x0041", "_x0041"},
           {"_x00G1_", "_x00G1_"},
           {"_X0041_", "_X0041_"},
       }) {
    std::string out;
    xlsx::AppendCellText(out, c.text);
    EXPECT_EQ(out, c.file) << c.text;
  }
}

TEST(XlsxRules, SheetNamesAreEscapedAsTheirAttributeAndTheFormatAsk) {
  for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>>{
           {"Top", "Top"},
           {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d'"},
           {"_x0041_", "_x005F_x0041_"},
           {"a_x000d_", "a_x005F_x000d_"},
           {"_x41_", "_x41_"},
       }) {
    std::string out;
    xlsx::AppendSheetName(out, name);
    EXPECT_EQ(out, file) << name;
  }
}

TEST(XlsxRules, ColumnWidthsAreTheDesignedWidthsForCalibri11) {
  // Characters of 7 pixels and 5 pixels of padding, in 1/256 of a
  // character: the folder sheet's and the list sheet's widths.
  for (const auto& [characters, file] : std::vector<std::pair<double, double>>{{12, 12.7109375},
                                                                               {50, 50.7109375},
                                                                               {15, 15.7109375},
                                                                               {10, 10.7109375},
                                                                               {4, 4.7109375},
                                                                               {45, 45.7109375},
                                                                               {1, 1.7109375},
                                                                               {255, 255.7109375},
                                                                               {8.43, 9.140625},
                                                                               {0, 0}}) {
    EXPECT_EQ(xlsx::FileColumnWidth(characters), file) << characters;
  }
}

TEST(XlsxRules, SheetNamesAreCutAt31Utf16UnitsNeverInsideAPair) {
  const std::string emoji = "😀";   // two units
  const std::string kanji = "𠮷";  // two units
  auto repeat = [](const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
  };
  struct Case {
    std::string name;
    std::string cut;
  };
  for (const Case& c : std::vector<Case>{
           {"Top", "Top"},
           {repeat("a", 31), repeat("a", 31)},
           {repeat("a", 40), repeat("a", 31)},
           {repeat("あ", 40), repeat("あ", 31)},
           // 20 emoji are 40 units: 15 fit, the 16th would be cut in half.
           {repeat(emoji, 20), repeat(emoji, 15)},
           {"a" + repeat(emoji, 20), "a" + repeat(emoji, 15)},
           // 16 x 𠮷 are 32 units: the cut comes before the 16th.
           {repeat(kanji, 16) + repeat("b", 14), repeat(kanji, 15)},
           {repeat("b", 14) + repeat(kanji, 16), repeat("b", 14) + repeat(kanji, 8)},
           {"", ""},
       }) {
    EXPECT_EQ(SheetNameCut(c.name), c.cut) << c.name;
  }
}

TEST(XlsxRules, TextsTheOfficeWouldReadAsValuesAreKnown) {
  for (const auto& [text, value] : std::vector<std::pair<std::string, bool>>{
           {"123", true},         {"0123", true},       {"-1,234.5", true},   {"$12", true},
           {"1e5", true},         {"1E+5", true},       {"50%", true},        {".5", true},
           {"12:30", true},       {"9:05:07.25", true}, {"3 PM", true},       {"10am", true},
           {"1/2", true},         {"2026/01/02", true}, {"2026-01-02", true}, {"1/2/3 4:05", true},
           {"true", true},        {"FALSE", true},      {"=A1", true},        {"1e", false},
           {",5", false},         {"1.2.3", false},     {"1-2", false},       {"12:", false},
           {"1/2/3/4", false},    {"1/2-3", false},     {"=", false},         {"", false},
           {"report.txt", false}, {"12 files", false},  {"TRUEish", false},   {"+-1", false},
       }) {
    EXPECT_EQ(ReadsAsValue(text), value) << text;
  }
  // Whatever becomes a number reads as a value too.
  for (const char* text : {"0", "42", "2026/01/02", "2026/01/02 3:04:05"}) {
    double number = 0;
    EXPECT_TRUE(TextAsNumber(text, number) && ReadsAsValue(text)) << text;
  }
}

TEST(XlsxRules, SheetNamesFollowTheOfficesRules) {
  for (const auto& [name, allowed] : std::vector<std::pair<std::string, bool>>{
           {"Top", true},
           {"it's", true},
           {"", false},
           {"'a", false},
           {"a'", false},
           {"a[b", false},
           {"a]b", false},
           {"a*b", false},
           {"a?b", false},
           {"a:b", false},
           {"a/b", false},
           {"a\\b", false},
           {"tab\tb", false},
           {"\x7f ok", true},
           {"n\xEF\xBF\xBE", false},
       }) {
    EXPECT_EQ(xlsx::SheetNameAllowed(name), allowed) << name;
  }

  xlsx::SheetNames names;
  names.Add();
  names.Add();
  EXPECT_TRUE(names.Rename(0, "Sheet3"));
  names.Add();  // Sheet3 is taken: the next number no sheet has
  EXPECT_EQ(names.all(), (std::vector<std::string>{"Sheet3", "Sheet2", "Sheet4"}));
  // Another sheet's name in any letter case or script's case is refused;
  // a sheet may take its own name in another case.
  EXPECT_FALSE(names.Rename(2, "sheet2"));
  EXPECT_TRUE(names.Rename(0, "Дом"));
  EXPECT_FALSE(names.Rename(1, "дОМ"));
  EXPECT_TRUE(names.Rename(0, "ДОМ"));
  EXPECT_FALSE(names.Rename(1, "a:b"));
  EXPECT_FALSE(names.Rename(1, "\xFF"));
  EXPECT_TRUE(names.Rename(1, std::string(40, 'x')));
  EXPECT_EQ(names.all(), (std::vector<std::string>{"ДОМ", std::string(31, 'x'), "Sheet4"}));
}

TEST(XlsxRules, ColumnsAndFormatsAreAsTheFileHoldsThem) {
  const xlsx::FileColumn plain = xlsx::ColumnInFile(false, 0);
  EXPECT_EQ(plain.width, 9.140625);
  EXPECT_FALSE(plain.hidden || plain.custom);
  const xlsx::FileColumn hidden = xlsx::ColumnInFile(true, 0);
  EXPECT_TRUE(hidden.hidden && hidden.custom && hidden.width == 0);
  const xlsx::FileColumn set = xlsx::ColumnInFile(true, 12);
  EXPECT_TRUE(!set.hidden && set.custom && set.width == 12.7109375);

  for (const auto& [code, file] : std::vector<std::pair<std::string, std::string>>{
           {"yyyy/mm/dd h:mm AM/PM", "[$-409]yyyy/mm/dd\\ h:mm\\ AM/PM"},
           {"0.00", "[$-409]0.00"},
           {"@", "@"},
           {"[Red]0", "[Red]0"},
           {"0 \"kB\"", "0 \"kB\""},
       }) {
    EXPECT_EQ(xlsx::FileFormatCode(code), file) << code;
  }
  // Cell formats are numbered by first use; the same file code is one.
  xlsx::CellFormats formats;
  const std::string* time = formats.Keep("h:mm");
  EXPECT_EQ(formats.Keep("h:mm"), time);
  EXPECT_EQ(formats.Style(nullptr), 0);
  EXPECT_EQ(formats.TextStyle(), 1);
  EXPECT_EQ(formats.Style(time), 2);
  EXPECT_EQ(formats.TextStyle(), 1);
  EXPECT_EQ(formats.codes(), (std::vector<std::string>{"@", "[$-409]h:mm"}));
}

TEST(XlsxRules, TheXmlWriterWritesNumbersNamesAndEscapes) {
  std::string out;
  xlsx::XmlWriter xml(out);
  xml.Double(12.7109375).Raw(' ').Double(1e20).Raw(' ').Double(0.1 + 0.2).Raw(' ').Double(46023.5);
  xml.Raw(' ').Double(-3).Raw(' ').Number(18446744073709551615u);
  xml.Raw(' ').CellName(1, 1).Raw(' ').CellName(7, 26).Raw(' ').CellName(8, 27);
  xml.Raw(' ').CellName(1048576, 16384);
  xml.Raw(' ').Text("a<\"&>").Raw(' ').Attribute("a<\"&>");
  EXPECT_EQ(out,
            "12.7109375 1E+20 0.3 46023.5 -3 18446744073709551615 A1 Z7 AA8 XFD1048576 "
            "a&lt;\"&amp;&gt; a&lt;&quot;&amp;&gt;");
  // The one escaping the link page builds on.
  std::string page;
  AppendMarkupAttribute(page, "x&y");
  EXPECT_EQ(page, "x&amp;y");
}

}  // namespace
}  // namespace velmora
