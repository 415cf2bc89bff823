#pragma once
// How the workbook file holds a cell's text and a sheet's name.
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

// U+FFFE or U+FFFF at text[at]: valid UTF-8, but no character XML may hold.
bool NonCharacterAt(std::string_view text, std::size_t at);

}  // namespace velmora::xlsx
