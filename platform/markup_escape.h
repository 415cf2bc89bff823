#pragma once
// The markup characters of HTML and XML as character references: the one
// escaping that the link page and the workbook's parts build on. Runs of
// ordinary bytes are copied whole, so a text without markup characters
// costs one append.
#include <string>
#include <string_view>

namespace velmora {

// The reference for c: & < > always, " where the text sits in a quoted
// attribute; nullptr where c stays as it is.
constexpr const char* MarkupEntity(char c, bool quoted) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return quoted ? "&quot;" : nullptr;
    default:
      return nullptr;
  }
}

// Text of an element: & < > as references.
void AppendMarkupText(std::string& out, std::string_view text);

// Text of a quoted attribute: & < > " as references.
void AppendMarkupAttribute(std::string& out, std::string_view text);

}  // namespace velmora
