#include "core/pattern.h"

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
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      star_n = n;
      if (p == pattern.size()) return true;  // a last star takes the rest
    } else if (star != std::u32string::npos) {
      p = star + 1;
      n = ++star_n;
      // After a star comes a plain character or "?" (a run of stars is one
      // star). A plain one fails wherever the name's character differs, so
      // the star takes those characters in one go.
      if (pattern[p] != U'?') {
        while (n < name_len && name[n] != pattern[p]) ++n;
        star_n = n;
      }
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

// An ASCII name's characters, case-folded as they are read, so that the
// common name needs no folded copy.
struct AsciiFolded {
  const char* bytes;
  char32_t operator[](std::size_t i) const {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    return (b >= 'A' && b <= 'Z') ? b + 32 : b;
  }
};

}  // namespace

Pattern::Pattern(std::string_view text) : text_(text) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(';', start);
    std::string_view piece_text = TrimBlanks(
        text.substr(start, end == std::string_view::npos ? end : end - start));
    if (!piece_text.empty()) {
      Piece piece;
      if (piece_text == "*.*") {
        piece.match_all = true;
        match_all_ = true;
      }
      std::size_t i = 0;
      bool previous_star = false;
      while (i < piece_text.size()) {
        char32_t c = FoldChar(NextChar(piece_text, i));
        if (c >= 0x80) all_ascii_ = false;
        // A run of stars means what one star means.
        if (c == U'*' && previous_star) continue;
        previous_star = c == U'*';
        piece.chars.push_back(c);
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
  bool ascii_name = true;
  for (char ch : name) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii_name = false;
      break;
    }
  }
  if (ascii_name) {
    AsciiFolded folded{name.data()};
    for (const Piece& piece : pieces_)
      if (WildMatch(piece.chars, folded, name.size())) return true;
    return false;
  }
  std::u32string folded;
  for (std::size_t i = 0; i < name.size();) folded.push_back(FoldChar(NextChar(name, i)));
  for (const Piece& piece : pieces_)
    if (WildMatch(piece.chars, folded.data(), folded.size())) return true;
  return false;
}

}  // namespace velmora
