#pragma once
// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
// Checked here rather than left to a converter, since decoders differ in
// what they let through.
#include <cstddef>
#include <string_view>

namespace velmora {

// Length of the valid UTF-8 sequence that begins at text[i] (1 for an ASCII
// byte), or 0 where none begins there.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i);

// True when every byte is part of a valid sequence.
bool IsValidUtf8(std::string_view text);

}  // namespace velmora
