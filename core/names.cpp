#include "core/names.h"

#include <algorithm>
#include <cstring>

#include "platform/case_fold.h"
#include "platform/utf8.h"

namespace velmora {

// The next character of s at i, moving i past it; a byte that begins no
// valid sequence stands for itself as U+DC80 to U+DCFF (no character is
// there), so that such names keep an order of their own.
char32_t NextChar(std::string_view s, std::size_t& i) {
  const std::size_t length = Utf8SequenceAt(s, i);
  if (length == 0) return 0xDC00 + static_cast<unsigned char>(s[i++]);
  const char32_t c = length == 1 ? static_cast<unsigned char>(s[i]) : Utf8CodePoint(s, i, length);
  i += length;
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
      ca = FoldChar(NextChar(a, i));
      cb = FoldChar(NextChar(b, j));
    }
    if (ca != cb) return ca < cb;
  }
  if (i < a.size() || j < b.size()) return j < b.size();
  return a < b;
}

namespace {

// One item's key in the sort: the key's first eight bytes as a number (most
// significant first, so that numbers order as the bytes do), where the whole
// key lies in the sort's one buffer, and the item.
struct SortKey {
  std::uint64_t head;
  std::size_t at;
  std::uint32_t size;
  std::uint32_t item;
};

// The n bytes at p (n at most 8) as a number, most significant first and
// zeros after them; the eight bytes at p may be read.
std::uint64_t KeyWord(const char* p, std::size_t n) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  word = __builtin_bswap64(word);
  return n >= 8 ? word : word & ~(~std::uint64_t{0} >> (8 * n));
}

}  // namespace

void AppendFoldedKey(std::string_view name, std::string& out) {
  // The ASCII start of the name, mostly all of it, lowered in place: its key
  // has the name's size.
  std::size_t at = out.size();
  out.resize(at + name.size());
  char* key = out.data() + at;
  std::size_t i = 0;
  // Eight bytes at a time: 0x20 added to each byte from 'A' to 'Z'.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, name.data() + i, 8);
    if ((word & kHighs) != 0) break;
    // Without carries between bytes, as every byte is below 0x80: the high
    // bit of a byte set from 'A' on in the first sum, above 'Z' in the
    // second.
    std::uint64_t upper = ((word + kOnes * (0x80 - 'A')) ^ (word + kOnes * (0x7F - 'Z'))) & kHighs;
    word |= upper >> 2;
    std::memcpy(key + i, &word, 8);
  }
  for (; i < name.size(); ++i) {
    auto x = static_cast<unsigned char>(name[i]);
    if (x >= 0x80) break;
    key[i] = static_cast<char>((x >= 'A' && x <= 'Z') ? x + 32 : x);
  }
  out.resize(at + i);
  while (i < name.size()) {
    auto x = static_cast<unsigned char>(name[i]);
    if (x < 0x80) {
      out.push_back(static_cast<char>((x >= 'A' && x <= 'Z') ? x + 32 : x));
      ++i;
    } else {
      AppendUtf8(FoldChar(NextChar(name, i)), out);
    }
  }
}

void SortFolded(std::vector<std::uint32_t>& items,
                const std::function<std::string_view(std::uint32_t)>& name_of) {
  if (items.size() < 2) return;
  // A walk sorts every folder's names: the keys and their buffer are kept on
  // each thread from one sort to the next while they are small, and freed
  // after a big folder's sort.
  thread_local std::vector<SortKey> keys;
  thread_local std::string buffer;
  constexpr std::size_t kKeptKeys = 1024;
  constexpr std::size_t kKeptBytes = 32 * 1024;
  struct Release {
    ~Release() {
      keys.clear();
      buffer.clear();
      if (keys.capacity() > kKeptKeys) std::vector<SortKey>().swap(keys);
      if (buffer.capacity() > kKeptBytes) std::string().swap(buffer);
    }
  } release;
  keys.reserve(items.size());
  // Keys are mostly as long as their names: one buffer of that size, grown
  // only for the few whose folding takes more bytes.
  std::size_t total = 0;
  for (std::uint32_t item : items) total += name_of(item).size();
  buffer.reserve(total + total / 16);
  for (std::uint32_t item : items) {
    std::size_t at = buffer.size();
    AppendFoldedKey(name_of(item), buffer);
    keys.push_back({0, at, static_cast<std::uint32_t>(buffer.size() - at), item});
  }
  // So that eight bytes can be read from any place of a key.
  buffer.append(8, '\0');
  const char* base = buffer.data();
  for (SortKey& key : keys) key.head = KeyWord(base + key.at, key.size);
  std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
    if (a.head != b.head) return a.head < b.head;
    // Equal heads: the first eight bytes (or all of a shorter key) agree;
    // the rest compared eight bytes at a time, as one word each.
    std::uint32_t common = std::min(a.size, b.size);
    for (std::uint32_t k = 8; k < common; k += 8) {
      std::uint64_t x = KeyWord(base + a.at + k, common - k);
      std::uint64_t y = KeyWord(base + b.at + k, common - k);
      if (x != y) return x < y;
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
  if (total <= n) return "";
  std::size_t i = 0;
  for (std::size_t k = 0; k < total - n; ++k) NextChar(s, i);
  return std::string(s.substr(0, i));
}

}  // namespace velmora
