/*
 * Appends numbers, escaped text and cell names to the caller's string. Each method returns the
 * writer, so that calls can be chained.
 */
#include "platform/spreadsheet/xlsx/xml_writer.h"

#include <charconv>

#include "platform/markup_escape.h"
#include "platform/spreadsheet/xlsx/xlsx_text.h"

namespace velmora::xlsx {

XmlWriter& XmlWriter::Number(std::uint64_t value) {
  // The largest value has 20 digits, so the conversion cannot run out of room.
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out_.append(text, end);
  return *this;
}

XmlWriter& XmlWriter::Double(double value) {
  char text[40];
  // std::to_chars ignores the locale, so the decimal point stays a point.
  char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16).ptr;
  for (char* c = text; c < end; ++c) {
    if (*c == 'e') *c = 'E';
  }
  out_.append(text, end);
  return *this;
}

XmlWriter& XmlWriter::Text(std::string_view text) {
  AppendMarkupText(out_, text);
  return *this;
}

XmlWriter& XmlWriter::Attribute(std::string_view text) {
  AppendMarkupAttribute(out_, text);
  return *this;
}

XmlWriter& XmlWriter::CellText(std::string_view text) {
  AppendCellText(out_, text);
  return *this;
}

XmlWriter& XmlWriter::SheetName(std::string_view name) {
  AppendSheetName(out_, name);
  return *this;
}

XmlWriter& XmlWriter::CellName(int row, int column) {
  char letters[4];
  int count = 0;
  while (column > 0 && count < 4) {
    // Letters come out last first, in a base 26 without a zero, hence column - 1. Column 28 gives
    // 'B', then 1 gives 'A', and the loop below turns them into "AB".
    letters[count++] = static_cast<char>('A' + (column - 1) % 26);
    column = (column - 1) / 26;
  }
  while (count > 0) out_ += letters[--count];
  return Number(static_cast<std::uint64_t>(row));
}

}  // namespace velmora::xlsx
