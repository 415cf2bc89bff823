#pragma once
// Simple Unicode case folding of one code point (CaseFolding.txt, status C
// and S: each character to one character), as names are compared without
// regard to letter case.
#include <string>
#include <string_view>

namespace velmora {

// The folded form of c; c itself where it has none (and for every value
// that is not a character).
char32_t SimpleCaseFold(char32_t c);

// UTF-8 text with each character folded; a byte that begins no valid
// character becomes U+FFFD, as a decoder replaces it.
std::string FoldUtf8(std::string_view text);

}  // namespace velmora
