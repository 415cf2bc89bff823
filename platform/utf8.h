#pragma once
// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
// Checked here rather than left to a converter, since decoders differ in
// what they let through.
#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// Length of the valid UTF-8 sequence that begins at text[i] (1 for an ASCII
// byte), or 0 where none begins there.
inline std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b = byte(i);
  if (b < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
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

// The code point of the valid sequence of length bytes at text[i] (a length
// Utf8SequenceAt gave).
inline char32_t Utf8CodePoint(std::string_view text, std::size_t i, std::size_t length) {
  static constexpr unsigned char kLead[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = static_cast<unsigned char>(text[i]) & kLead[length];
  for (std::size_t k = 1; k < length; ++k)
    c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return c;
}

// Appends the UTF-8 form of c (any value up to U+10FFFF, surrogates too).
inline void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// True when every byte is part of a valid sequence.
bool IsValidUtf8(std::string_view text);

// The directional controls that reorder the text around them (U+202A to
// U+202E, U+2066 to U+2069): a name holding one may read as another name
// ("photo<U+202E>gpj.exe" shows as "photoexe.jpg"). Where a name is shown to a
// person, each one is shown as the visible mark "[U+202E]" instead; data
// keeps the bytes.
//
// The code point of the control that begins at text[i], or 0 where none does.
char32_t DirectionControlAt(std::string_view text, std::size_t i);

// text with each directional control as its mark.
std::string MarkDirectionControls(std::string_view text);

}  // namespace velmora
