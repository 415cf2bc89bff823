#pragma once
// Escaping of names and paths in the link page, so that a file name can never
// change what the page does or where a link leads; ordinary names stay as
// they are, byte for byte.
#include <string>
#include <string_view>

namespace velmora {

// Text shown to a person: & < > " as character references, and each
// directional control (U+202A..U+202E, U+2066..U+2069) as its visible mark
// (MarkDirectionControls).
std::string EscapeHtmlText(std::string_view text);

// A link target: % # ? \ TAB LF CR as %25 %23 %3F %5C %09 %0A %0D and a
// blank at the very end as %20 (a browser would read them as an escape, a
// fragment, a query or a separator, or drop them), every byte that is not
// part of valid UTF-8 as %XX (the browser decodes the page as text and
// would lose it), then EscapeHtmlText. Valid names stay byte for byte.
std::string EscapeLinkTarget(std::string_view target);

// The same, appended to out. A target written in pieces passes ends_target
// false for all but its last piece, so that only a blank at the very end of
// the whole target becomes %20.
void AppendHtmlText(std::string& out, std::string_view text);
void AppendLinkTarget(std::string& out, std::string_view target, bool ends_target = true);

}  // namespace velmora
