#include "core/local_time.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace velmora {

// Howard Hinnant's days_from_civil / civil_from_days.
std::int64_t DaysFromCivil(const CivilDate& date) {
  std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  std::int64_t mp = (date.month + 9) % 12;
  std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(std::int64_t z) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return CivilDate{static_cast<int>(y + (m <= 2 ? 1 : 0)), m, d};
}

namespace {

bool BreakDown(std::int64_t epoch_sec, std::tm& tm) {
  std::time_t t = static_cast<std::time_t>(epoch_sec);
  return localtime_r(&t, &tm) != nullptr;
}

// Writes value, zero-padded to width digits after any minus sign, at at;
// returns the end.
char* PutNumber(char* at, long value, int width) {
  char digits[24];
  int n = 0;
  bool negative = value < 0;
  unsigned long v = negative ? -static_cast<unsigned long>(value) : value;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) *at++ = '-';
  for (int k = n; k < width; ++k) *at++ = '0';
  while (n > 0) *at++ = digits[--n];
  return at;
}

// PutNumber for a value of 0 to 99 in two digits, by table.
char* PutTwoDigits(char* at, int value) {
  static constexpr char kDigits[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  if (value < 0 || value > 99) return PutNumber(at, value, 2);
  at[0] = kDigits[2 * value];
  at[1] = kDigits[2 * value + 1];
  return at + 2;
}

}  // namespace

CivilDate LocalDate(std::int64_t epoch_sec) {
  std::tm tm{};
  if (!BreakDown(epoch_sec, tm)) return CivilFromDays(epoch_sec / 86400);
  return CivilDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::optional<CivilDate> LocalDateIfAny(std::int64_t epoch_sec) {
  std::tm tm{};
  if (!BreakDown(epoch_sec, tm)) return std::nullopt;
  return CivilDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The offsets from UTC of the hours seen so far, shared by all threads: a
// slot holds an hour, its offset and a mark in one word, written and read
// whole, so a thread sees a slot either as one hour's or empty.
constexpr std::int64_t kHour = 3600;
constexpr int kOffsetBits = 20;                             // offsets within a day
constexpr std::int64_t kHourLimit = std::int64_t{1} << 42;  // hours a slot can name
std::array<std::atomic<std::uint64_t>, 1 << 15> hour_offsets;

std::uint64_t HourSlot(std::int64_t hour, long offset) {
  return (static_cast<std::uint64_t>(hour + kHourLimit) << (kOffsetBits + 1)) |
         (static_cast<std::uint64_t>(offset + (1 << (kOffsetBits - 1))) << 1) | 1;
}

// Whether the table may be used at all: for the system's zone or a zone file
// that TZ names (as the C library looks it up first), not for a rule written
// in TZ itself, which may put two changes of the offset within one hour.
bool ZoneOffsetsCanBeKept() {
  static const bool can = [] {
    const char* tz = std::getenv("TZ");
    if (tz == nullptr) return true;
    std::string zone(tz);
    if (!zone.empty() && zone.front() == ':') zone.erase(0, 1);
    if (zone.empty()) return true;  // UTC
    if (zone.front() != '/') {
      const char* folder = std::getenv("TZDIR");
      zone = std::string(folder && *folder ? folder : "/usr/share/zoneinfo") + "/" + zone;
    }
    struct stat st;
    return stat(zone.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }();
  return can;
}

}  // namespace

std::optional<std::int64_t> LocalDayIfAny(std::int64_t epoch_sec) {
  constexpr std::int64_t kDay = 86400;
  std::int64_t hour = FloorDiv(epoch_sec, kHour);
  if (hour > -kHourLimit && hour < kHourLimit && ZoneOffsetsCanBeKept()) {
    std::atomic<std::uint64_t>& slot =
        hour_offsets[static_cast<std::uint64_t>(hour) % hour_offsets.size()];
    std::uint64_t word = slot.load(std::memory_order_relaxed);
    if ((word & 1) != 0 &&
        static_cast<std::int64_t>(word >> (kOffsetBits + 1)) - kHourLimit == hour) {
      long offset =
          static_cast<long>((word >> 1) & ((1u << kOffsetBits) - 1)) - (1 << (kOffsetBits - 1));
      return FloorDiv(epoch_sec + offset, kDay);
    }
    // An hour is kept when both its ends have one offset and their local
    // times are the instants plus that offset (not so in a zone that counts
    // leap seconds).
    auto plain = [](std::int64_t t, const std::tm& tm) {
      std::int64_t local = t + tm.tm_gmtoff;
      std::int64_t second_of_day = local - FloorDiv(local, kDay) * kDay;
      return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec == second_of_day;
    };
    std::int64_t start = hour * kHour;
    std::int64_t end = start + kHour - 1;
    std::tm first{};
    std::tm last{};
    if (BreakDown(start, first) && BreakDown(end, last) && first.tm_gmtoff == last.tm_gmtoff &&
        first.tm_gmtoff > -kDay && first.tm_gmtoff < kDay && plain(start, first) &&
        plain(end, last)) {
      slot.store(HourSlot(hour, first.tm_gmtoff), std::memory_order_relaxed);
      return FloorDiv(epoch_sec + first.tm_gmtoff, kDay);
    }
  }
  std::optional<CivilDate> date = LocalDateIfAny(epoch_sec);
  if (!date) return std::nullopt;
  return DaysFromCivil(*date);
}

std::optional<std::int64_t> FileDayOf(std::int64_t modified_sec) {
  std::optional<std::int64_t> day = LocalDayIfAny(modified_sec);
  // The text's year is read back with at most nine digits.
  constexpr int kReadableYears = 999999999;
  static const std::int64_t first = DaysFromCivil({-kReadableYears, 1, 1});
  static const std::int64_t last = DaysFromCivil({kReadableYears, 12, 31});
  if (!day || *day < first || *day > last) return std::nullopt;
  return day;
}

CivilDate SystemToday() { return LocalDate(std::time(nullptr)); }

std::string FormatFactTime(std::int64_t epoch_sec) {
  std::string out;
  FormatFactTimeInto(epoch_sec, out);
  return out;
}

void FormatFactTimeInto(std::int64_t epoch_sec, std::string& out) {
  out.clear();
  std::tm tm{};
  if (!BreakDown(epoch_sec, tm)) return;
  char text[96];  // room for any int's year and the other fields
  long year = tm.tm_year + 1900L;
  char* at = text;
  if (year >= 1000 && year <= 9999) {
    at = PutTwoDigits(PutTwoDigits(at, static_cast<int>(year / 100)), static_cast<int>(year % 100));
  } else {
    at = PutNumber(at, year, 4);
  }
  *at++ = '/';
  at = PutTwoDigits(at, tm.tm_mon + 1);
  *at++ = '/';
  at = PutTwoDigits(at, tm.tm_mday);
  if (tm.tm_hour != 0 || tm.tm_min != 0 || tm.tm_sec != 0) {
    *at++ = ' ';
    at = tm.tm_hour >= 10 ? PutTwoDigits(at, tm.tm_hour) : PutNumber(at, tm.tm_hour, 1);
    *at++ = ':';
    at = PutTwoDigits(at, tm.tm_min);
    *at++ = ':';
    at = PutTwoDigits(at, tm.tm_sec);
  }
  out.assign(text, at);
}

namespace {

// Reads digits [min, max] long starting at i.
bool ReadNumber(std::string_view s, std::size_t& i, int min_len, int max_len, int& value,
                bool allow_sign = false) {
  bool negative = false;
  if (allow_sign && i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  int len = 0;
  long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && len < max_len) {
    v = v * 10 + (s[i] - '0');
    ++i, ++len;
  }
  if (len < min_len) return false;
  value = static_cast<int>(negative ? -v : v);
  return true;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<FactTime> ParseFactTime(std::string_view s) {
  FactTime t;
  std::size_t i = 0;
  if (!ReadNumber(s, i, 1, 9, t.date.year, true)) return std::nullopt;
  if (i >= s.size() || s[i++] != '/') return std::nullopt;
  if (!ReadNumber(s, i, 1, 2, t.date.month)) return std::nullopt;
  if (i >= s.size() || s[i++] != '/') return std::nullopt;
  if (!ReadNumber(s, i, 1, 2, t.date.day)) return std::nullopt;
  if (t.date.month < 1 || t.date.month > 12 || t.date.day < 1 ||
      t.date.day > DaysInMonth(t.date.year, t.date.month))
    return std::nullopt;
  if (i == s.size()) return t;
  if (s[i++] != ' ') return std::nullopt;
  if (!ReadNumber(s, i, 1, 2, t.hour)) return std::nullopt;
  if (i >= s.size() || s[i++] != ':') return std::nullopt;
  if (!ReadNumber(s, i, 2, 2, t.minute)) return std::nullopt;
  if (i >= s.size() || s[i++] != ':') return std::nullopt;
  if (!ReadNumber(s, i, 2, 2, t.second)) return std::nullopt;
  if (i != s.size() || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  return t;
}

}  // namespace velmora
