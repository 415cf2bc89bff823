#include "core/pattern.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "core/names.h"

namespace velmora {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Wildcard match with one remembered star: when a later character fails, the
// last star takes one more character and matching resumes after it. Each
// character of the name is tried against each pattern position at most once
// per star, so the work is bounded by pattern length times name length.
template <typename Name>
bool WildMatch(const std::u32string& pattern, const Name& name, std::size_t name_len) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::u32string::npos, star_n = 0;
  while (n < name_len) {
    // The star is tested first: a "*" of the pattern is always the
    // wildcard, also where the name holds a "*" of its own.
    if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      star_n = n;
      if (p == pattern.size()) return true;  // a last star takes the rest
    } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      n = ++star_n;
      // After a star comes a plain character or "?" (a run of stars is one
      // star). A plain one fails wherever the name's character differs, so
      // the star takes those characters in one go.
      if (pattern[p] != U'?') n = star_n = name.Find(n, name_len, pattern[p]);
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

// A name as WildMatch reads it: its case-folded characters, and Find, the
// first place at or after from that holds c (or len where none does).

// An ASCII name's characters, case-folded as they are read, so that the
// common name needs no folded copy.
struct AsciiFolded {
  const char* bytes;
  char32_t operator[](std::size_t i) const {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    return (b >= 'A' && b <= 'Z') ? b + 32 : b;
  }
  std::size_t Find(std::size_t from, std::size_t len, char32_t c) const {
    if (c >= 0x80) return len;  // no ASCII byte folds to it
    if (c >= 'a' && c <= 'z') {
      for (std::size_t i = from; i < len; ++i)
        if ((static_cast<unsigned char>(bytes[i]) | 0x20) == c) return i;
      return len;
    }
    // Any other ASCII character folds to itself only.
    const void* at = std::memchr(bytes + from, static_cast<int>(c), len - from);
    return at == nullptr ? len : static_cast<const char*>(at) - bytes;
  }
};

// Characters already decoded and folded.
struct FoldedChars {
  const char32_t* chars;
  char32_t operator[](std::size_t i) const { return chars[i]; }
  std::size_t Find(std::size_t from, std::size_t len, char32_t c) const {
    while (from < len && chars[from] != c) ++from;
    return from;
  }
};

// True when no byte is above 0x7F, tested eight bytes at a time.
bool IsAscii(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ULL) != 0) return false;
  }
  for (; n > 0; ++p, --n)
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  return true;
}

}  // namespace

Pattern::Pattern(std::string_view text) : text_(text) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(';', start);
    std::string_view piece_text =
        TrimBlanks(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (!piece_text.empty()) {
      std::u32string piece;
      if (piece_text == "*.*") match_all_ = true;
      std::size_t i = 0;
      bool previous_star = false;
      while (i < piece_text.size()) {
        char32_t c = FoldChar(NextChar(piece_text, i));
        // A run of stars means what one star means.
        if (c == U'*' && previous_star) continue;
        previous_star = c == U'*';
        piece.push_back(c);
      }
      pieces_.push_back(std::move(piece));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

bool Pattern::Matches(std::string_view name) const {
  if (match_all_) return true;
  if (pieces_.empty()) return false;
  if (IsAscii(name)) {
    AsciiFolded folded{name.data()};
    for (const std::u32string& piece : pieces_)
      if (WildMatch(piece, folded, name.size())) return true;
    return false;
  }
  // Decoded and folded on the stack where the name is short (a character
  // takes at least one byte), as every name of a file system is.
  char32_t small[256];
  std::u32string large;
  char32_t* chars = small;
  if (name.size() > std::size(small)) {
    large.resize(name.size());
    chars = large.data();
  }
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size();) chars[count++] = FoldChar(NextChar(name, i));
  FoldedChars folded{chars};
  for (const std::u32string& piece : pieces_)
    if (WildMatch(piece, folded, count)) return true;
  return false;
}

}  // namespace velmora
