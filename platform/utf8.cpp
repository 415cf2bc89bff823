/*
 * Checks UTF-8 one sequence at a time and turns directional controls into visible marks.
 * Validation advances by the length each sequence reports and stops at the first zero. Marking
 * searches for the controls' lead byte and does not validate, so malformed bytes are copied
 * through unchanged.
 */
#include "platform/utf8.h"

namespace velmora {

// i must be below text.size(), since the lead byte is read before the length check.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b = byte(i);
  if (b < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    // E0 80..9F would be an overlong form of a value below U+0800.
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    // F4 90 would already be U+110000.
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = Utf8SequenceAt(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

char32_t DirectionControlAt(std::string_view text, std::size_t i) {
  // U+202A..U+202E are E2 80 AA..AE, U+2066..U+2069 are E2 81 A6..A9.
  if (i + 3 > text.size() || static_cast<unsigned char>(text[i]) != 0xE2) return 0;
  auto second = static_cast<unsigned char>(text[i + 1]);
  auto third = static_cast<unsigned char>(text[i + 2]);
  // E2 80 AE gives 0x2000 + 0x2E, which is U+202E.
  if (second == 0x80 && third >= 0xAA && third <= 0xAE) return 0x2000 + (third - 0x80);
  if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 0x2040 + (third - 0x80);
  return 0;
}

std::string MarkDirectionControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t run = 0;
  for (std::size_t i = text.find('\xE2'); i != std::string_view::npos; i = text.find('\xE2', i)) {
    char32_t control = DirectionControlAt(text, i);
    if (control == 0) {
      // Another character with this lead byte stays in the pending run and is copied later.
      ++i;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.append(text.data() + run, i - run);
    out.append("[U+");
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(control >> shift) & 0xF];
    out += ']';
    i += 3;
    run = i;
  }
  // With no control found, run is still 0 and this copies the whole text.
  out.append(text.data() + run, text.size() - run);
  return out;
}

}  // namespace velmora
