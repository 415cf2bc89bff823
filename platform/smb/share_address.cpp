#include "platform/smb/share_address.h"

#include <charconv>

namespace velmora {
namespace {

constexpr std::string_view kUrlScheme = "smb://";

// The text after the scheme, with "/" for "\" in the backslash form.
bool SplitScheme(std::string_view text, std::string& scheme, std::string& rest) {
  if (text.size() >= kUrlScheme.size() && text.substr(0, kUrlScheme.size()) == kUrlScheme) {
    scheme = kUrlScheme;
    rest = text.substr(kUrlScheme.size());
    return true;
  }
  // Three slashes are refused, so ///srv/x is not taken for a share.
  if (text.starts_with("//") && !text.starts_with("///")) {
    scheme = "//";
    rest = text.substr(2);
    return true;
  }
  if (text.starts_with("\\\\")) {
    scheme = "//";
    rest = text.substr(2);
    for (char& c : rest)
      if (c == '\\') c = '/';
    return true;
  }
  return false;
}

// Cuts a port off the end of server: "nas:445" leaves "nas" and 445. Without a port both arguments
// stay as they are; "nas:", "nas:0" and "nas:70000" give false.
bool SplitPort(std::string& server, int& port) {
  std::size_t colon = server.rfind(':');
  // An IPv6 literal is bracketed; its colons are not a port.
  if (colon == std::string::npos || server.find(']', colon) != std::string::npos) return true;
  std::string_view digits(server.data() + colon + 1, server.size() - colon - 1);
  int value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The parse must reach the last character, or "445x" would pass as 445.
  if (ec != std::errc() || end != digits.data() + digits.size() || value < 1 || value > 65535)
    return false;
  port = value;
  server.resize(colon);
  return true;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string Encoded(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes above 127 still index kHex within 0 to 15: 0xE3 becomes %E3.
  for (unsigned char c : name) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string ServerPart(const ShareAddress& address) {
  return address.port == 0 ? address.server : address.server + ":" + std::to_string(address.port);
}

}  // namespace

bool IsShareAddress(std::string_view text) {
  std::string scheme, rest;
  return SplitScheme(text, scheme, rest);
}

bool ParseShareAddress(std::string_view text, ShareAddress& out) {
  // A reused out keeps no old port or names; after false it may hold part of the address.
  out = ShareAddress{};
  std::string rest;
  if (!SplitScheme(text, out.scheme, rest)) return false;
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= rest.size()) {
    std::size_t slash = rest.find('/', at);
    if (slash == std::string::npos) slash = rest.size();
    std::string part = rest.substr(at, slash - at);
    at = slash + 1;
    // Doubled and trailing slashes vanish here: srv/a//b/ gives srv, a, b.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Never above the share.
      if (parts.size() <= 2) return false;
      parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  // The server is the first name as written: "//a/b" never means "/a/b".
  if (rest.empty() || rest[0] == '/' || parts.size() < 2) return false;
  out.server = parts[0];
  if (!SplitPort(out.server, out.port) || out.server.empty()) return false;
  out.share = parts[1];
  out.names.assign(parts.begin() + 2, parts.end());
  return true;
}

std::string ShownAddress(const ShareAddress& address) {
  std::string shown = address.scheme + ServerPart(address) + "/" + address.share;
  for (const std::string& name : address.names) shown += "/" + name;
  return shown;
}

std::string ShareUrl(const ShareAddress& address) {
  std::string url = std::string(kUrlScheme) + ServerPart(address) + "/" + Encoded(address.share);
  for (const std::string& name : address.names) url += "/" + Encoded(name);
  return url;
}

std::string ShareName(const ShareAddress& address) {
  return ServerPart(address) + "/" + address.share;
}

}  // namespace velmora
