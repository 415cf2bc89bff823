#pragma once
// How the workbook file holds a cell's text and a column's width.
#include <string>
#include <string_view>

namespace velmora::xlsx {

// Cell text as the file holds it, appended to out: the markup characters
// as entities; a control character other than tab and line feed, and
// U+FFFE and U+FFFF, none of which XML may hold, as the format's escape
// _xHHHH_; and a text that reads as such an escape itself ("_x000D_",
// "_x005F_", hex digits in either case) with its underscore escaped
// ("_x005F_x000D_"), so that a reader decodes it back to the text given.
void AppendCellText(std::string& out, std::string_view text);

// A sheet name as the workbook's part holds it in its quoted attribute:
// the markup characters and the quote as entities, and a name that reads
// as the format's escape with its underscore escaped, as in a cell (a
// reader decodes sheet names too). The name holds no control character.
void AppendSheetName(std::string& out, std::string_view name);

// A column width in the file for a width in characters (more than 0), as
// the file's default font has it (Calibri 11: 7 pixels to a digit and 5 of
// padding): the whole pixels of that many characters and the padding, in
// 1/256 of a character. 12 characters are 12.7109375, 50 are 50.7109375.
double FileColumnWidth(double characters);

}  // namespace velmora::xlsx
