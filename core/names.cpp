#include "core/names.h"

#include <QChar>

namespace velmora {

char32_t NextChar(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  auto escape = [&]() -> char32_t {
    ++i;
    return 0xDC00 + b0;
  };
  std::size_t len;
  char32_t c;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return escape();
  }
  if (i + len > s.size()) return escape();
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return escape();
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return escape();
  i += len;
  return c;
}

char32_t FoldChar(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return QChar::toCaseFolded(c);
}

bool FoldedLess(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[j]);
    char32_t ca;
    char32_t cb;
    if ((x | y) < 0x80) {  // the common ASCII case, without decoding
      ca = (x >= 'A' && x <= 'Z') ? x + 32 : x;
      cb = (y >= 'A' && y <= 'Z') ? y + 32 : y;
      ++i, ++j;
    } else {
      ca = FoldChar(NextChar(a, i));
      cb = FoldChar(NextChar(b, j));
    }
    if (ca != cb) return ca < cb;
  }
  if (i < a.size() || j < b.size()) return j < b.size();
  return a < b;
}

std::size_t CharCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) NextChar(s, i);
  return count;
}

std::string DropLastChars(std::string_view s, std::size_t n) {
  std::size_t total = CharCount(s);
  if (total <= n) return "";
  std::size_t i = 0;
  for (std::size_t k = 0; k < total - n; ++k) NextChar(s, i);
  return std::string(s.substr(0, i));
}

}  // namespace velmora
