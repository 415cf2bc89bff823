/*
 * Turns one sheet's cells into worksheet XML in two passes. The first pass finds the extent and
 * refuses a text that is too long, because the dimension element stands before the rows and
 * nothing should reach feed for a sheet that cannot be written. The second writes the rows into
 * one buffer, handed to feed and emptied whenever it has grown large enough at a row's end. The
 * column settings are written in between, and they leave behind the style numbers that the cells
 * then look up. Both passes count on the cells coming row by row in ascending order.
 */
#include "platform/spreadsheet/xlsx/worksheet_part.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>

#include "platform/spreadsheet/spreadsheet_cells.h"
#include "platform/spreadsheet/xlsx/column_width.h"
#include "platform/spreadsheet/xlsx/xml_writer.h"

namespace velmora::xlsx {
namespace {

// A threshold and no upper limit: the buffer is looked at only between rows, so a piece may be
// longer by up to the row that crossed it.
constexpr std::size_t kPiece = 256 * 1024;

// The cells' extent, and the bytes of their texts.
struct Extent {
  bool any = false;
  int first_row = 0;
  int last_row = 0;
  int first_column = 0;
  int last_column = 0;
  std::size_t text_bytes = 0;
};

// The first cell gives the first row and each later one overwrites the last row, which is right
// only for ascending rows. Columns need a minimum and maximum, since a later row may start further
// left or end further right. Cells B2 and D5 give rows 2 to 5 and columns 2 to 4.
SysError Measure(const SheetData& data, Extent& extent) {
  return data.ForEach([&](const CellView& cell) {
    if (cell.is_text) {
      if (cell.text.size() > kMaxCellTextBytes) return SysError::Of(EINVAL, "");
      extent.text_bytes += cell.text.size();
    }
    if (!extent.any) {
      extent.first_row = extent.last_row = cell.row;
      extent.first_column = extent.last_column = cell.column;
      extent.any = true;
    }
    extent.last_row = cell.row;
    extent.first_column = std::min(extent.first_column, cell.column);
    extent.last_column = std::max(extent.last_column, cell.column);
    return SysError::Ok();
  });
}

void Head(XmlWriter& xml, const Extent& extent, bool first_sheet) {
  xml.Raw(kXmlHead)
      .Raw("<worksheet xmlns=\"")
      .Raw(kMainNamespace)
      .Raw("\" xmlns:r=\"")
      .Raw(kRelationships)
      .Raw("\"><dimension ref=\"");
  if (!extent.any) {
    xml.Raw("A1");
  } else {
    xml.CellName(extent.first_row, extent.first_column);
    // A single cell is written as "B2", a larger extent as "B2:D5"; a sheet with no cells gets
    // "A1".
    if (extent.first_row != extent.last_row || extent.first_column != extent.last_column) {
      xml.Raw(':').CellName(extent.last_row, extent.last_column);
    }
  }
  xml.Raw("\"/><sheetViews><sheetView ");
  if (first_sheet) xml.Raw("tabSelected=\"1\" ");
  xml.Raw("workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>");
}

// Each set column's entry; the cell format of each column that has one.
void Columns(XmlWriter& xml, const std::map<int, ColumnSetting>& columns, CellFormats& formats,
             std::map<int, int>& column_styles) {
  if (columns.empty()) return;
  xml.Raw("<cols>");
  for (const auto& [column, setting] : columns) {
    // Every set column gets an entry of its own, with min equal to max, even when its neighbours
    // have the same settings. A column with a format and no width still needs a width here, so
    // ColumnInFile is asked in both cases.
    const FileColumn entry = ColumnInFile(setting.has_width, setting.width);
    const int style = formats.Style(setting.format);
    // Style 0 is the default and is not recorded, so a cell whose column is missing from the map
    // is written without an s attribute.
    if (style != 0) column_styles[column] = style;
    xml.Raw("<col min=\"")
        .Number(static_cast<std::uint64_t>(column))
        .Raw("\" max=\"")
        .Number(static_cast<std::uint64_t>(column))
        .Raw("\" width=\"")
        .Double(entry.width)
        .Raw('"');
    if (style != 0) xml.Raw(" style=\"").Number(static_cast<std::uint64_t>(style)).Raw('"');
    if (entry.hidden) xml.Raw(" hidden=\"1\"");
    if (entry.custom) xml.Raw(" customWidth=\"1\"");
    xml.Raw("/>");
  }
  xml.Raw("</cols>");
}

void CellElement(XmlWriter& xml, const CellView& cell, int style) {
  xml.Raw("<c r=\"").CellName(cell.row, cell.column).Raw('"');
  if (style != 0) xml.Raw(" s=\"").Number(static_cast<std::uint64_t>(style)).Raw('"');
  if (!cell.is_text) {
    xml.Raw("><v>").Double(cell.number).Raw("</v></c>");
    return;
  }
  // Blanks at either end are kept as they are (a control character there
  // goes out escaped, no blank).
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  xml.Raw(blank(cell.text.front()) || blank(cell.text.back())
              ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
              : " t=\"inlineStr\"><is><t>")
      .CellText(cell.text)
      .Raw("</t></is></c>");
}

SysError Rows(XmlWriter& xml, const SheetData& data, CellFormats& formats,
              const std::map<int, int>& column_styles,
              const std::function<SysError(std::string_view)>& feed) {
  xml.Raw("<sheetData>");
  int row = 0;
  SysError error = data.ForEach([&](const CellView& cell) {
    // Row 0 stands for no row open yet, as sheet rows count from 1. The open row is closed before
    // the size is tested, so each piece handed over here ends at a complete row.
    if (cell.row != row) {
      if (row != 0) xml.Raw("</row>");
      if (xml.size() >= kPiece) {
        // The writer appends to the same string that is cleared here, so it carries on at the
        // start of the emptied buffer.
        if (SysError error = feed(xml.out())) return error;
        xml.out().clear();
      }
      row = cell.row;
      xml.Raw("<row r=\"").Number(static_cast<std::uint64_t>(row)).Raw("\">");
    }
    int style = 0;
    if (auto found = column_styles.find(cell.column); found != column_styles.end()) {
      style = found->second;
    }
    // The text format replaces the column's own, so that such a text is kept as text.
    if (cell.is_text && ReadsAsValue(cell.text)) style = formats.TextStyle();
    CellElement(xml, cell, style);
    return SysError::Ok();
  });
  if (error) return error;
  // The closing row tag needs an open row, so this must run only for a sheet with at least one
  // cell; WorksheetPart writes an empty sheetData element otherwise.
  xml.Raw("</row></sheetData>");
  return SysError::Ok();
}

}  // namespace

// Two set columns and 10 cells with 100 bytes of text give 4096 + 320 + 1920 + 700 = 7036.
std::uint64_t WorksheetPartBound(const SheetData& data) {
  // A cell in a row of its own with the longest name, style and number or
  // text markup; a text byte as an escape of 7.
  return 4096 + data.columns.size() * 160 + data.cell_count() * 192 + data.text_bytes() * 7;
}

SysError WorksheetPart(SheetData& data, bool first_sheet, CellFormats& formats,
                       const std::function<SysError(std::string_view)>& feed) {
  Extent extent;
  if (SysError error = Measure(data, extent)) return error;

  std::string part;
  // The guess is capped at one piece, and the 8192 on top leaves room for the row that crosses the
  // threshold. For 100 cells with 500 bytes of text it is 1024 + 500 + 4800 + 8192 = 14516.
  part.reserve(std::min<std::size_t>(kPiece, 1024 + extent.text_bytes + data.cell_count() * 48) +
               8192);
  XmlWriter xml(part);
  Head(xml, extent, first_sheet);
  std::map<int, int> column_styles;
  Columns(xml, data.columns, formats, column_styles);
  if (!extent.any) {
    xml.Raw("<sheetData/>");
  } else if (SysError error = Rows(xml, data, formats, column_styles, feed)) {
    return error;
  }
  xml.Raw(
      "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
      "footer=\"0.3\"/></worksheet>");
  // Hands over what is left since the last piece, which for a small sheet is the whole part.
  return feed(part);
}

}  // namespace velmora::xlsx
