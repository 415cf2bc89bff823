// The workbook file's rules for cell text, column widths and sheet names.
#include <gtest/gtest.h>

#include "platform/spreadsheet_cells.h"
#include "platform/xlsx/xlsx_text.h"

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

}  // namespace
}  // namespace velmora
