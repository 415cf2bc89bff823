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
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i);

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
