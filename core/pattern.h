#pragma once
// The file-name pattern: pieces separated by ";", blanks around a piece
// ignored. In a piece "*" stands for any run of characters (also none) and
// "?" for exactly one character; every other character, "[" included, stands
// for itself, letters matching whatever their case. The piece "*.*" matches
// every name, also one without a dot; an empty piece matches nothing.
//
// A pattern is compiled once and matched many times; matching takes at most
// (pattern length x name length) steps, whatever the pattern.
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Pattern {
 public:
  explicit Pattern(std::string_view text = "*.*");
  bool Matches(std::string_view name) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  // Each piece case-folded; '*' and '?' are the wildcards.
  std::vector<std::u32string> pieces_;
  bool match_all_ = false;  // a piece is "*.*"
};

}  // namespace velmora
