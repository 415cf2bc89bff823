#include "output/html_escape.h"

namespace velmora {

std::string EscapeHtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string EscapeLinkTarget(std::string_view target) {
  std::string url;
  url.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    switch (c) {
      case '%': url += "%25"; break;
      case '#': url += "%23"; break;
      case '?': url += "%3F"; break;
      case '\\': url += "%5C"; break;
      case '\t': url += "%09"; break;
      case '\n': url += "%0A"; break;
      case '\r': url += "%0D"; break;
      case ' ':
        url += i + 1 == target.size() ? "%20" : " ";
        break;
      default: url += c;
    }
  }
  return EscapeHtmlText(url);
}

}  // namespace velmora
