/*
 * Turns text into the form a workbook's XML holds, byte by byte, and column widths into the file's
 * units. Both text functions append to the caller's string and share one test for the _xHHHH_
 * escape, so cells and sheet names guard it alike. No state is kept between calls.
 */
#include "platform/xlsx/xlsx_text.h"

#include <cstdint>
#include <cstdio>

namespace velmora::xlsx {
namespace {

// U+FFFE and U+FFFF: valid UTF-8, but no character XML may hold.
bool NonCharacterAt(std::string_view text, std::size_t at) {
  // U+FFFE is EF BF BE in UTF-8 and U+FFFF is EF BF BF; masking the last byte's lowest bit matches
  // both.
  return at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xEF &&
         static_cast<unsigned char>(text[at + 1]) == 0xBF &&
         (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE;
}

bool ControlCharacter(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n'; }

bool HexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "_xHHHH_" at text[at]: what a reader takes for an escape.
bool EscapeAt(std::string_view text, std::size_t at) {
  if (at + 7 > text.size() || text[at + 1] != 'x' || text[at + 6] != '_') return false;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    if (!HexDigit(text[i])) return false;
  }
  return true;
}

}  // namespace

void AppendCellText(std::string& out, std::string_view text) {
  // Start of the bytes not yet copied. For "a<b" the "a" goes out at the "<", run becomes 2, and
  // the final append adds "b".
  std::size_t run = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    const char* entity = nullptr;
    if (c == '&') {
      entity = "&amp;";
    } else if (c == '<') {
      entity = "&lt;";
    } else if (c == '>') {
      entity = "&gt;";
    } else if (c == '_' && EscapeAt(text, at)) {
      // Replaces the underscore alone; the scan goes on at the "x", so a closing underscore that
      // opens another escape is tested too.
      entity = "_x005F_";
    } else if (!ControlCharacter(c) && !(c == 0xEF && NonCharacterAt(text, at))) {
      continue;
    }
    out.append(text.data() + run, at - run);
    if (entity != nullptr) {
      out += entity;
      run = at + 1;
      continue;
    }
    const unsigned code = c == 0xEF ? 0xFFFE + (static_cast<unsigned char>(text[at + 2]) & 1) : c;
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "_x%04X_", code);
    out += escaped;
    run = c == 0xEF ? at + 3 : at + 1;
    if (c == 0xEF) at += 2;
  }
  out.append(text.data() + run, text.size() - run);
}

void AppendSheetName(std::string& out, std::string_view name) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    switch (name[at]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '_':
        out += EscapeAt(name, at) ? "_x005F_" : "_";
        break;
      default:
        out += name[at];
    }
  }
}

double FileColumnWidth(double characters) {
  constexpr double kDigit = 7;
  constexpr double kPadding = 5;
  if (characters <= 0) return 0;
  if (characters < 1) {
    // Below one character the padding shrinks as well: 0.5 gives 6 pixels, then 219/256.
    const auto pixels = static_cast<std::uint16_t>(characters * (kDigit + kPadding) + 0.5);
    return static_cast<std::uint16_t>(pixels / kDigit * 256.0) / 256.0;
  }
  // 12 characters give 84 pixels, 89 with padding; 89 / 7 * 256 is cut to 3254.
  const auto pixels = static_cast<std::uint16_t>(characters * kDigit + 0.5);
  return static_cast<std::uint16_t>((pixels + kPadding) / kDigit * 256.0) / 256.0;
}

}  // namespace velmora::xlsx
