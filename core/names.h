#pragma once
// Names as characters: a name's bytes are decoded as UTF-8 (the locale's
// character set); a byte that is not part of valid UTF-8 stands for itself as
// one character (U+DC80..U+DCFF, as a surrogate escape), so every name has a
// character sequence and nothing is lost. Letters compare by simple Unicode
// case folding.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

namespace velmora {

// Decodes the character at s[i] and advances i past it.
char32_t NextChar(std::string_view s, std::size_t& i);

// Simple case folding of one character.
char32_t FoldChar(char32_t c);

// The order of Dir1 and File1: ascending case-folded code points; names
// equal after folding are ordered by their bytes.
bool FoldedLess(std::string_view a, std::string_view b);

// Appends the sort key of a name: its case-folded characters in UTF-8 (an
// escaped byte as its U+DCxx in three bytes). UTF-8 keeps the order of code
// points, so keys compared as bytes order names as FoldedLess does up to
// names that fold alike.
void AppendFoldedKey(std::string_view name, std::string& out);

// Puts items in FoldedLess order of their names (name_of(item)): each name is
// asked and folded once, into a key compared as bytes; names that fold alike
// are ordered by their own bytes. Takes memory linear in the names' bytes,
// for the sort only.
void SortFolded(std::vector<std::uint32_t>& items,
                const std::function<std::string_view(std::uint32_t)>& name_of);

// Number of characters in a name.
std::size_t CharCount(std::string_view s);

// The name less its last n characters (empty when it has n or fewer).
std::string DropLastChars(std::string_view s, std::size_t n);

}  // namespace velmora
