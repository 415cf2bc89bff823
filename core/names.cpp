/*
 * Decodes names into characters, folds their case, and compares, sorts, counts and shortens them
 * on that basis. NextChar is the one decoder, and the other functions step through a name by
 * passing it a byte index that it moves forward. FoldedLess compares two names directly, while
 * SortFolded first turns each name into a folded byte key, so that its many comparisons need no
 * decoding. Both must give the same order, down to the tie on the original bytes.
 */
#include "core/names.h"

#include <algorithm>
#include <cstring>

#include "platform/case_fold.h"

namespace velmora {

// Needs i < s.size(), as the first byte is read unchecked.
char32_t NextChar(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // Takes one byte only, so whatever follows a bad lead byte is decoded afresh: C3 41 gives
  // U+DCC3, then "A".
  auto escape = [&]() -> char32_t {
    ++i;
    return 0xDC00 + b0;
  };
  std::size_t len;
  char32_t c;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return escape();
  }
  if (i + len > s.size()) return escape();
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return escape();
    c = (c << 6) | (b & 0x3F);
  }
  // Refuses overlong forms (C0 80 decodes to 0, below min 0x80) and encoded surrogates, which
  // would otherwise be mistaken for escaped bytes.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return escape();
  i += len;
  return c;
}

char32_t FoldChar(char32_t c) { return SimpleCaseFold(c); }

bool FoldedLess(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[j]);
    char32_t ca;
    char32_t cb;
    if ((x | y) < 0x80) {  // the common ASCII case, without decoding
      ca = (x >= 'A' && x <= 'Z') ? x + 32 : x;
      cb = (y >= 'A' && y <= 'Z') ? y + 32 : y;
      ++i, ++j;
    } else {
      // The two indexes may part here, since characters that fold alike can differ in byte length.
      ca = FoldChar(NextChar(a, i));
      cb = FoldChar(NextChar(b, j));
    }
    if (ca != cb) return ca < cb;
  }
  // One name is a prefix of the other after folding, and the shorter comes first.
  if (i < a.size() || j < b.size()) return j < b.size();
  return a < b;
}

namespace {

// Surrogates are encoded like any other character, so that escapes keep their place in the order:
// U+DC80 becomes ED B2 80.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One item's key in the sort: the key's first eight bytes as a number (most
// significant first, so that numbers order as the bytes do), where the whole
// key lies in the sort's one buffer, and the item.
struct SortKey {
  std::uint64_t head;
  std::size_t at;
  std::uint32_t size;
  std::uint32_t item;
};

}  // namespace

void AppendFoldedKey(std::string_view name, std::string& out) {
  for (std::size_t i = 0; i < name.size();) {
    auto x = static_cast<unsigned char>(name[i]);
    if (x < 0x80) {
      out.push_back(static_cast<char>((x >= 'A' && x <= 'Z') ? x + 32 : x));
      ++i;
    } else {
      AppendUtf8(FoldChar(NextChar(name, i)), out);
    }
  }
}

// name_of is called again for ties during the sort, so it must keep giving the same name for an
// item.
void SortFolded(std::vector<std::uint32_t>& items,
                const std::function<std::string_view(std::uint32_t)>& name_of) {
  if (items.size() < 2) return;
  std::vector<SortKey> keys;
  keys.reserve(items.size());
  // Keys are mostly as long as their names: one buffer of that size, grown
  // only for the few whose folding takes more bytes.
  std::size_t total = 0;
  for (std::uint32_t item : items) total += name_of(item).size();
  std::string buffer;
  buffer.reserve(total + total / 16);
  for (std::uint32_t item : items) {
    std::size_t at = buffer.size();
    AppendFoldedKey(name_of(item), buffer);
    keys.push_back({0, at, static_cast<std::uint32_t>(buffer.size() - at), item});
  }
  // Taken only once all keys are in, because appending may move the buffer; until then keys hold
  // offsets.
  const char* base = buffer.data();
  for (SortKey& key : keys) {
    std::uint64_t head = 0;
    // Short keys are padded with zeros: "ab" gives 0x6162000000000000. A key that really ends in a
    // zero byte can share that head, and the sizes then decide.
    for (std::size_t k = 0; k < 8; ++k)
      head = (head << 8) | (k < key.size ? static_cast<unsigned char>(base[key.at + k]) : 0);
    key.head = head;
  }
  std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
    if (a.head != b.head) return a.head < b.head;
    // Equal heads: the first eight bytes (or all of a shorter key) agree.
    std::uint32_t common = std::min(a.size, b.size);
    if (common > 8) {
      int order = std::memcmp(base + a.at + 8, base + b.at + 8, common - 8);
      if (order != 0) return order < 0;
    }
    if (a.size != b.size) return a.size < b.size;
    return name_of(a.item) < name_of(b.item);
  });
  for (std::size_t k = 0; k < keys.size(); ++k) items[k] = keys[k].item;
}

std::size_t CharCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) NextChar(s, i);
  return count;
}

std::string DropLastChars(std::string_view s, std::size_t n) {
  std::size_t total = CharCount(s);
  // Also keeps total - n below from wrapping around.
  if (total <= n) return "";
  std::size_t i = 0;
  for (std::size_t k = 0; k < total - n; ++k) NextChar(s, i);
  return std::string(s.substr(0, i));
}

}  // namespace velmora
