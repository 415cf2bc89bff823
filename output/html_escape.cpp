#include "output/html_escape.h"

#include <array>

#include "platform/markup_escape.h"
#include "platform/utf8.h"

namespace velmora {
namespace {

// What each byte of a link target becomes: nullptr where it stays as it
// is.
using Table = std::array<const char*, 256>;

constexpr Table HtmlTable() {
  Table table{};
  for (int c = 0; c < 256; ++c) table[c] = MarkupEntity(static_cast<char>(c), true);
  return table;
}

// One pass that gives what the link escapes followed by the HTML escapes
// give: the link escapes only make "%", digits and capitals, which HTML
// leaves alone.
constexpr Table LinkTable() {
  Table table = HtmlTable();
  table['%'] = "%25";
  table['#'] = "%23";
  table['?'] = "%3F";
  table['\\'] = "%5C";
  table['\t'] = "%09";
  table['\n'] = "%0A";
  table['\r'] = "%0D";
  return table;
}

constexpr Table kLink = LinkTable();

// The link escapes, and a byte that is not part of valid UTF-8 as %XX: the
// browser decodes the page as text, so such a byte would not reach the
// file name it stands for, while %XX gives it back exactly.
void AppendLinkBytes(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      if (std::size_t length = Utf8SequenceAt(text, i); length > 0) {
        i += length;
        continue;
      }
      out.append(text.data() + run, i - run);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
      run = ++i;
      continue;
    }
    const char* replacement = kLink[b];
    if (replacement != nullptr) {
      out.append(text.data() + run, i - run);
      out.append(replacement);
      run = i + 1;
    }
    ++i;
  }
  out.append(text.data() + run, text.size() - run);
}

// The bytes that either escape changes (every byte from 0x80 on counts, for
// the link's %XX and the shown text's marks).
constexpr std::array<bool, 256> ChangedTable() {
  std::array<bool, 256> changed{};
  for (std::size_t b = 0; b < 256; ++b) changed[b] = b >= 0x80 || kLink[b] != nullptr;
  return changed;
}

constexpr std::array<bool, 256> kChanged = ChangedTable();

}  // namespace

bool EscapesKeep(std::string_view text) {
  for (char c : text)
    if (kChanged[static_cast<unsigned char>(c)]) return false;
  return text.empty() || text.back() != ' ';
}

void AppendHtmlText(std::string& out, std::string_view text) {
  // Shown text: a directional control would make the name read as another
  // one, so it is shown as its mark.
  if (text.find('\xE2') == std::string_view::npos) {
    AppendMarkupAttribute(out, text);
    return;
  }
  AppendMarkupAttribute(out, MarkDirectionControls(text));
}

void AppendLinkTarget(std::string& out, std::string_view target, bool ends_target) {
  if (ends_target && !target.empty() && target.back() == ' ') {
    AppendLinkBytes(out, target.substr(0, target.size() - 1));
    out.append("%20");
  } else {
    AppendLinkBytes(out, target);
  }
}

std::string EscapeHtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendHtmlText(out, text);
  return out;
}

std::string EscapeLinkTarget(std::string_view target) {
  std::string url;
  url.reserve(target.size());
  AppendLinkTarget(url, target);
  return url;
}

}  // namespace velmora
