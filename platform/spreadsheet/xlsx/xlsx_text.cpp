/*
 * Escapes cell texts and sheet names for the workbook's XML. Both appenders scan byte by byte and
 * copy unchanged stretches whole: run marks the first byte not yet copied, and each replacement
 * first copies up to the current byte and then moves run past it. The last stretch is copied after
 * the loop.
 */
#include "platform/spreadsheet/xlsx/xlsx_text.h"

#include <cstdio>

#include "platform/markup_escape.h"

namespace velmora::xlsx {
namespace {

// Carriage return counts as a control character here, so it goes out as "_x000D_".
bool ControlCharacter(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n'; }

bool HexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "_xHHHH_" at text[at]: what a reader takes for an escape.
bool EscapeAt(std::string_view text, std::size_t at) {
  // The length is tested before any indexing. The callers have already seen the underscore at
  // text[at].
  if (at + 7 > text.size() || text[at + 1] != 'x' || text[at + 6] != '_') return false;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    if (!HexDigit(text[i])) return false;
  }
  return true;
}

}  // namespace

bool NonCharacterAt(std::string_view text, std::size_t at) {
  // The two characters are EF BF BE and EF BF BF; the mask drops the one bit in which they differ.
  return at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xEF &&
         static_cast<unsigned char>(text[at + 1]) == 0xBF &&
         (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE;
}

void AppendCellText(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    const char* entity = MarkupEntity(text[at], false);
    if (entity == nullptr && c == '_' && EscapeAt(text, at)) entity = "_x005F_";
    if (entity == nullptr && !ControlCharacter(c) && !(c == 0xEF && NonCharacterAt(text, at))) {
      continue;
    }
    out.append(text.data() + run, at - run);
    if (entity != nullptr) {
      out += entity;
      run = at + 1;
      continue;
    }
    // That last bit picks the code: BE gives FFFE, BF gives FFFF.
    const unsigned code = c == 0xEF ? 0xFFFE + (static_cast<unsigned char>(text[at + 2]) & 1) : c;
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "_x%04X_", code);
    out += escaped;
    run = c == 0xEF ? at + 3 : at + 1;
    // Together with the loop's own step this passes all three bytes.
    if (c == 0xEF) at += 2;
  }
  out.append(text.data() + run, text.size() - run);
}

void AppendSheetName(std::string& out, std::string_view name) {
  std::size_t run = 0;
  for (std::size_t at = 0; at < name.size(); ++at) {
    const char* entity = MarkupEntity(name[at], true);
    if (entity == nullptr && name[at] == '_' && EscapeAt(name, at)) entity = "_x005F_";
    if (entity == nullptr) continue;
    out.append(name.data() + run, at - run);
    out += entity;
    run = at + 1;
  }
  out.append(name.data() + run, name.size() - run);
}

}  // namespace velmora::xlsx
