// The cells of a sheet as the workbook writer holds them until the sheet's
// part is written: compact records read back in row and column order, every
// number bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/spreadsheet/spreadsheet_cells.h"
#include "platform/spreadsheet/xlsx/sheet_data.h"
#include "platform/spreadsheet/xlsx/worksheet_part.h"

namespace velmora::xlsx {
namespace {

std::vector<std::string> Cells(const SheetData& data) {
  std::vector<std::string> out;
  const SysError error = data.ForEach([&](const CellView& cell) {
    std::string text = std::to_string(cell.row) + "," + std::to_string(cell.column) + "=";
    text += cell.is_text ? "'" + std::string(cell.text) + "'" : std::to_string(cell.number);
    out.push_back(text);
    return SysError::Ok();
  });
  EXPECT_FALSE(error);
  return out;
}

// Rows come out in order and a row's columns in order, whatever order they
// were put in; the last put to a cell is the one kept; an empty text
// empties a cell, and a row left with none is no row.
TEST(SheetData, CellsComeBackInOrderTheLastPutKept) {
  SheetData data;
  data.AddText(1, 1, "top");
  data.AddText(2, 2, "b");
  data.AddNumber(4, 6, 6);
  data.AddNumber(4, 3, 3);
  data.AddText(4, 1, "one");
  data.AddNumber(4, 3, 33);
  data.AddText(7, 1, "gone");
  data.AddText(3, 1, "late");  // a row above: a second run
  data.AddText(7, 1, "");
  data.AddNumber(2, 1, 21);
  data.AddNumber(9, 2, 92);
  data.AddText(2, 2, "b2");
  data.AddNumber(1, 2, 12);  // a third run
  EXPECT_EQ(Cells(data),
            (std::vector<std::string>{"1,1='top'", "1,2=12.000000", "2,1=21.000000", "2,2='b2'",
                                      "3,1='late'", "4,1='one'", "4,3=33.000000", "4,6=6.000000",
                                      "9,2=92.000000"}));
  EXPECT_EQ(data.cell_count(), 13u);

  CellView cell;
  ASSERT_TRUE(data.Find(4, 3, cell));
  EXPECT_EQ(cell.number, 33);
  ASSERT_TRUE(data.Find(7, 1, cell));
  EXPECT_TRUE(cell.is_text && cell.text.empty());
  EXPECT_FALSE(data.Find(5, 1, cell));
  EXPECT_TRUE(Cells(SheetData()).empty());
}

// Every number comes back with the bits it was put with: whole numbers,
// date serials with their seconds, and all else.
TEST(SheetData, NumbersComeBackBitForBit) {
  std::vector<double> numbers = {0.0,
                                 -0.0,
                                 1,
                                 -1,
                                 4503599627370497.0,
                                 9007199254740992.0,
                                 9007199254740994.0,
                                 0.1,
                                 1.0 / 3,
                                 46023.5,
                                 1e300,
                                 -2.5,
                                 std::numeric_limits<double>::denorm_min(),
                                 std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()};
  for (const char* text : {"2026/01/02 3:04:05", "2025/12/31 23:59:59", "1900/01/01 0:00:01",
                           "9999/12/31 12:00:00", "2026/01/02"}) {
    double serial = 0;
    ASSERT_TRUE(TextAsNumber(text, serial)) << text;
    numbers.push_back(serial);
  }
  SheetData data;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    data.AddNumber(static_cast<int>(i + 1), 1, numbers[i]);
  }
  std::size_t i = 0;
  EXPECT_FALSE(data.ForEach([&](const CellView& cell) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(cell.number), std::bit_cast<std::uint64_t>(numbers[i]))
        << numbers[i];
    ++i;
    return SysError::Ok();
  }));
  EXPECT_EQ(i, numbers.size());
}

// Records fill chunks of their own: many rows, texts longer than a chunk,
// and a run that begins in a new chunk read back whole.
TEST(SheetData, ManyRowsAndLongTextsCrossChunks) {
  SheetData data;
  const std::string long_text(3u << 20, 'x');
  constexpr int kRows = 200000;
  for (int row = 5; row < kRows; ++row) {
    data.AddNumber(row, 2, row);
    data.AddText(row, 1, row % 50000 == 0 ? long_text : "name" + std::to_string(row));
  }
  data.AddText(3, 1, "count");
  int rows = 0;
  int last = 0;
  EXPECT_FALSE(data.ForEach([&](const CellView& cell) {
    EXPECT_GT(cell.row * 2 + cell.column, last * 2);
    if (cell.column == 1 && cell.row >= 5) {
      const bool long_one = cell.row % 50000 == 0;
      EXPECT_EQ(cell.text, long_one ? long_text : "name" + std::to_string(cell.row));
      ++rows;
    } else if (cell.column == 2) {
      EXPECT_EQ(cell.number, cell.row);
    }
    last = cell.row;
    return SysError::Ok();
  }));
  EXPECT_EQ(rows, kRows - 5);
  CellView cell;
  ASSERT_TRUE(data.Find(3, 1, cell));
  EXPECT_EQ(cell.text, "count");
}

// A sheet's part as the file holds it: its extent from the cells kept, the
// columns' widths and formats, a text the office would read as a value in
// the text format, blanks at a text's ends preserved, the count row filled
// last in its place; a text longer than the file allows fails.
TEST(WorksheetPart, ASmallSheetIsWrittenExactly) {
  CellFormats formats;
  SheetData data;
  data.columns[1].has_width = true;
  data.columns[1].width = 12;
  data.columns[3].has_width = true;  // hidden
  data.columns[4].format = formats.Keep("yyyy/mm/dd h:mm");
  data.AddText(2, 2, "a<b ");
  data.AddNumber(2, 4, 46023.5);
  data.AddText(2, 1, "007");
  data.AddText(1, 1, "count");
  data.AddText(9, 9, "");  // empty: not part of the extent
  std::string part;
  ASSERT_FALSE(WorksheetPart(data, true, formats, [&](std::string_view piece) {
    part.append(piece);
    return SysError::Ok();
  }));
  EXPECT_EQ(part,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<dimension ref=\"A1:D2\"/><sheetViews><sheetView tabSelected=\"1\" "
            "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>"
            "<cols><col min=\"1\" max=\"1\" width=\"12.7109375\" customWidth=\"1\"/>"
            "<col min=\"3\" max=\"3\" width=\"0\" hidden=\"1\" customWidth=\"1\"/>"
            "<col min=\"4\" max=\"4\" width=\"9.140625\" style=\"1\"/></cols>"
            "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>count</t></is></c></row>"
            "<row r=\"2\"><c r=\"A2\" s=\"2\" t=\"inlineStr\"><is><t>007</t></is></c>"
            "<c r=\"B2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a&lt;b </t></is></c>"
            "<c r=\"D2\" s=\"1\"><v>46023.5</v></c></row></sheetData>"
            "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
            "header=\"0.3\" footer=\"0.3\"/></worksheet>");
  EXPECT_EQ(formats.codes(), (std::vector<std::string>{"[$-409]yyyy/mm/dd\\ h:mm", "@"}));

  SheetData empty;
  part.clear();
  ASSERT_FALSE(WorksheetPart(empty, false, formats, [&](std::string_view piece) {
    part.append(piece);
    return SysError::Ok();
  }));
  EXPECT_NE(part.find("<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId"),
            std::string::npos);
  EXPECT_NE(part.find("<sheetData/>"), std::string::npos);

  SheetData too_long;
  too_long.AddText(1, 1, std::string(kMaxCellTextBytes + 1, 'x'));
  EXPECT_EQ(WorksheetPart(too_long, false, formats, [](std::string_view) { return SysError::Ok(); })
                .error,
            EINVAL);
}

}  // namespace
}  // namespace velmora::xlsx
