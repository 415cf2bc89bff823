/*
 * Escapes text for markup in one pass shared by both public functions, which differ only in
 * whether a double quote is replaced.
 */
#include "platform/markup_escape.h"

namespace velmora {
namespace {

void AppendEscaped(std::string& out, std::string_view text, bool quoted) {
  std::size_t run = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char* entity = MarkupEntity(text[at], quoted);
    if (entity == nullptr) continue;
    out.append(text.data() + run, at - run);
    out.append(entity);
    // For "a<b", "a" and "&lt;" are appended and run becomes 2; the append after the loop adds
    // "b".
    run = at + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

}  // namespace

void AppendMarkupText(std::string& out, std::string_view text) { AppendEscaped(out, text, false); }

void AppendMarkupAttribute(std::string& out, std::string_view text) {
  AppendEscaped(out, text, true);
}

}  // namespace velmora
