/*
 * Strict parsers for cell texts, column ranges and cell addresses, and the cut that fits a sheet
 * name to its limit. TextAsNumber tries a plain integer and then a date. The address parsers pass
 * one position through Column and Row and succeed only when it reaches the end of the text.
 * Outputs count only when the result is true, since a failed parse may already have changed them.
 */
#include "platform/spreadsheet_cells.h"

#include <cstdint>

namespace velmora {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly count digits at text[at].
bool Digits(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Days from 1970-01-01 in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so that a leap day falls at the end; January and February belong
  // to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day within the March-based year: 1 March gives 0, 1 January gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146,097 days, and 719,468 moves day 0 to 1970-01-01. That date has era 4, yoe
  // 369 and doe 135,080: 584,388 + 135,080 - 719,468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12, as it indexes the table; DateTimeSerial tests the month before calling.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool DateTimeSerial(std::string_view text, double& serial) {
  int year, month, day;
  // The length test stands before the first direct index, so a short text fails without being read
  // past its end.
  if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '/' ||
      !Digits(text, 5, 2, month) || text[7] != '/' || !Digits(text, 8, 2, day)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  int seconds_of_day = 0;
  if (text.size() > 10) {
    // " H:mm:ss" or " HH:mm:ss" after the date's ten characters.
    if (text[10] != ' ' || (text.size() != 18 && text.size() != 19)) {
      return false;
    }
    // 18 characters leave one digit for the hour, 19 leave two; the later positions shift by this
    // count.
    const size_t hour_digits = text.size() - 17;
    int hour, minute, second;
    if (!Digits(text, 11, hour_digits, hour) || text[11 + hour_digits] != ':' ||
        !Digits(text, 12 + hour_digits, 2, minute) || text[14 + hour_digits] != ':' ||
        !Digits(text, 15 + hour_digits, 2, second)) {
      return false;
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    seconds_of_day = hour * 3600 + minute * 60 + second;
  }
  // 1899-12-30 is day 0, so "1900/01/01 12:00:00" gives 2.5.
  const std::int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
  serial = static_cast<double>(days) + seconds_of_day / 86400.0;
  return true;
}

bool PlainNumber(std::string_view text, double& number) {
  // Up to 15 digits stay below 2^53, so the double holds the integer exactly.
  if (text.empty() || text.size() > 15) return false;
  // "007" stays text, as a number would lose its zeros.
  if (text[0] == '0' && text.size() > 1) return false;
  std::int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  number = static_cast<double>(value);
  return true;
}

}  // namespace

bool TextAsNumber(std::string_view text, double& number) {
  return PlainNumber(text, number) || DateTimeSerial(text, number);
}

}  // namespace velmora

namespace velmora {
namespace {

constexpr int kMaxColumn = 16384;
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
    // Base 26 with digits 1 to 26 and no zero: "AA" is 27, and "XFD" is 24 × 676 + 6 × 26 + 4 =
    // 16384.
    value = value * 26 + (c - 'A' + 1);
    // Tested at each letter, so a long run of letters can't overflow value.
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
  // Refuses a missing number and any leading zero, so both "A0" and "A01" fail.
  if (at == start || text[start] == '0') return false;
  row = static_cast<int>(value);
  return true;
}

}  // namespace

// A single column is a range of one: "B" gives 2 and 2, "A:C" gives 1 and 3.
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
  // The order matters, as Row starts where Column stopped. "A1:B2" fails because the position
  // stops at the colon.
  return Column(text, at, column) && Row(text, at, row) && at == text.size();
}

std::string SheetNameCut(std::string_view name) {
  std::size_t at = 0;
  std::size_t units = 0;
  while (at < name.size()) {
    const auto lead = static_cast<unsigned char>(name[at]);
    // A lead byte from 0xF0 starts a four-byte character, which takes two UTF-16 units. After 30
    // ASCII letters it would make 32, so the cut falls before it.
    const std::size_t width = lead >= 0xF0 ? 2 : 1;
    if (units + width > kMaxSheetNameUnits) break;
    units += width;
    ++at;
    while (at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(name.substr(0, at));
}

}  // namespace velmora
