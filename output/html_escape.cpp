#include "output/html_escape.h"

#include <array>

#include "platform/utf8.h"

namespace velmora {
namespace {

// What each byte becomes: nullptr where it stays as it is. Runs of ordinary
// bytes are copied whole, so a name without special characters costs one
// append.
using Table = std::array<const char*, 256>;

constexpr Table HtmlTable() {
  Table table{};
  table['&'] = "&amp;";
  table['<'] = "&lt;";
  table['>'] = "&gt;";
  table['"'] = "&quot;";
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

constexpr Table kHtml = HtmlTable();
constexpr Table kLink = LinkTable();

void AppendWith(const Table& table, std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* replacement = table[static_cast<unsigned char>(text[i])];
    if (replacement == nullptr) continue;
    out.append(text.data() + run, i - run);
    out.append(replacement);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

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

}  // namespace

void AppendHtmlText(std::string& out, std::string_view text) {
  // Shown text: a directional control would make the name read as another
  // one, so it is shown as its mark.
  if (text.find('\xE2') == std::string_view::npos) {
    AppendWith(kHtml, out, text);
    return;
  }
  AppendWith(kHtml, out, MarkDirectionControls(text));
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
