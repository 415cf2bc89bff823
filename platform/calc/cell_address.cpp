/*
 * Reads column ranges and cell addresses by moving one position through the text; a parse succeeds
 * only if that position reaches the end. On failure the outputs may already be partly written.
 */
#include "platform/calc/cell_address.h"

namespace velmora::calc {
namespace {

constexpr int kMaxColumn = 16384;
// Bounds the parse only; PutCell checks against the sheet's real row count.
constexpr int kMaxRow = 1 << 30;

// Reads an optional "$" and column letters at text[at]; advances at.
bool Column(std::string_view text, size_t& at, int& column) {
  if (at < text.size() && text[at] == '$') ++at;
  const size_t start = at;
  long value = 0;
  while (at < text.size()) {
    char c = text[at];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    // Letters count as base-26 digits from 1 to 26, with no zero: "AB" gives 1 * 26 + 2 = 28.
    value = value * 26 + (c - 'A' + 1);
    // Checked at each letter, so a long text cannot overflow the value.
    if (value > kMaxColumn) return false;
    ++at;
  }
  if (at == start) return false;
  column = static_cast<int>(value);
  return true;
}

bool Row(std::string_view text, size_t& at, int& row) {
  if (at < text.size() && text[at] == '$') ++at;
  const size_t start = at;
  long value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    if (value > kMaxRow) return false;
    ++at;
  }
  // Refuses missing digits, row 0 and leading zeros, as in "A01".
  if (at == start || text[start] == '0') return false;
  row = static_cast<int>(value);
  return true;
}

}  // namespace

bool ParseColumnRange(std::string_view text, int& first, int& last) {
  size_t at = 0;
  if (!Column(text, at, first)) return false;
  last = first;
  if (at < text.size() && text[at] == ':') {
    ++at;
    if (!Column(text, at, last)) return false;
  }
  return at == text.size() && first <= last;
}

bool ParseCellAddress(std::string_view text, int& row, int& column) {
  size_t at = 0;
  // The order matters: Column leaves the position where Row starts.
  return Column(text, at, column) && Row(text, at, row) && at == text.size();
}

}  // namespace velmora::calc
