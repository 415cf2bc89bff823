#pragma once
// Calendar days and the regional date-time text of the file facts: short
// date yyyy/MM/dd, a blank, long time H:mm:ss (2026/01/05 4:03:09), the time
// left out when it is exactly midnight. Days are local days.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct CivilDate {
  int year = 1970;
  int month = 1;
  int day = 1;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(const CivilDate& date);
CivilDate CivilFromDays(std::int64_t days);

// The local date of an instant (seconds since the epoch).
CivilDate LocalDate(std::int64_t epoch_sec);
// The same, or nothing where the instant cannot be broken down into a local
// time (its regional text is then empty too).
std::optional<CivilDate> LocalDateIfAny(std::int64_t epoch_sec);
// DaysFromCivil of LocalDateIfAny, faster: a table shared by all threads
// keeps the offset from UTC of the hours already seen, asked of the C
// library once per hour and used only where the offset is the same at both
// ends of the hour and local time there is the instant plus the offset
// (elsewhere, and for a zone written as a rule in TZ, the C library is asked
// for the instant itself). The walk's reader threads call it for every file.
std::optional<std::int64_t> LocalDayIfAny(std::int64_t epoch_sec);

// The local day (days since 1970-01-01) of a file's modification time, which
// its age counts from, or nothing where its regional text would not read
// back (no local time, or a year of more than nine digits).
std::optional<std::int64_t> FileDayOf(std::int64_t modified_sec);

// Today's local date. Tests inject their own.
using TodayFn = std::function<CivilDate()>;
CivilDate SystemToday();

// The regional text of a local instant.
std::string FormatFactTime(std::int64_t epoch_sec);
// The same into out, reusing its storage (empty when the instant cannot be
// broken down).
void FormatFactTimeInto(std::int64_t epoch_sec, std::string& out);

// Reads a regional date-time text back; nothing when it is not one.
struct FactTime {
  CivilDate date;
  int hour = 0, minute = 0, second = 0;
};
std::optional<FactTime> ParseFactTime(std::string_view text);

}  // namespace velmora
