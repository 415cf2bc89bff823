#include "core/local_time.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

#include "core/day_window.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::LocalEpoch;

TEST(FactTime, RegionalTextLeavesOutMidnight) {
  EXPECT_EQ(FormatFactTime(LocalEpoch(2026, 1, 5, 4, 3, 9)), "2026/01/05 4:03:09");
  EXPECT_EQ(FormatFactTime(LocalEpoch(2026, 12, 20, 23, 59, 59)), "2026/12/20 23:59:59");
  EXPECT_EQ(FormatFactTime(LocalEpoch(2026, 1, 5)), "2026/01/05");
  EXPECT_EQ(FormatFactTime(LocalEpoch(2026, 1, 5, 0, 0, 1)), "2026/01/05 0:00:01");
}

// The day from the table of hours is the C library's local date, in zones
// with offsets of whole hours, half and quarter hours, odd seconds (local
// mean time before standard zones), daylight saving of half an hour and
// changes twice a year, leap seconds, and a rule that changes the offset
// twice within one hour: for random instants over six centuries and for the
// instants around every hour's ends. Each zone runs in a child process of
// its own, since the table keeps the offsets of the zone it first saw.
TEST(LocalDay, SameAsTheLocalDate) {
  const char* zones[] = {"UTC", "Asia/Tokyo", "Europe/London", "Europe/Amsterdam",
                         "America/St_Johns", "Asia/Kathmandu", "Australia/Lord_Howe",
                         "Pacific/Chatham", "Africa/Casablanca", "America/Sao_Paulo",
                         "right/Asia/Tokyo",
                         // A rule in TZ: half an hour of summer time across midnight.
                         "XST-1XDT,J100/23:10,J100/24:40"};
  std::vector<std::pair<pid_t, const char*>> children;
  for (const char* zone : zones) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("TZ", zone, 1);
      tzset();
      std::mt19937_64 random(42);
      std::uniform_int_distribution<std::int64_t> instant(-15'000'000'000, 20'000'000'000);
      int wrong = 0;
      auto check = [&](std::int64_t t) {
        std::optional<CivilDate> date = LocalDateIfAny(t);
        std::optional<std::int64_t> day = LocalDayIfAny(t);
        if (date.has_value() != day.has_value() || (day && *day != DaysFromCivil(*date))) ++wrong;
      };
      for (int i = 0; i < 200'000; ++i) {
        std::int64_t t = instant(random);
        check(t);
        std::int64_t hour = t - ((t % 3600) + 3600) % 3600;
        for (std::int64_t at : {hour - 1, hour, hour + 1, hour + 3599}) check(at);
      }
      // Every minute of the days around the rule's changes, for 30 years.
      if (std::string(zone).find(',') != std::string::npos) {
        for (int year = 2000; year < 2030; ++year) {
          std::int64_t day99 = DaysFromCivil({year, 1, 1}) + 98;
          for (std::int64_t t = day99 * 86400; t < (day99 + 3) * 86400; t += 60) check(t);
        }
      }
      _exit(wrong == 0 ? 0 : 1);
    }
    children.emplace_back(child, zone);
  }
  for (auto [child, zone] : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << zone;
  }
}

TEST(FactTime, ReadsBackWhatItWrites) {
  for (std::int64_t t : {LocalEpoch(1969, 7, 20, 20, 17, 40), LocalEpoch(2026, 2, 28),
                         LocalEpoch(2150, 12, 31, 23, 0, 0)}) {
    std::optional<FactTime> back = ParseFactTime(FormatFactTime(t));
    ASSERT_TRUE(back) << FormatFactTime(t);
    EXPECT_EQ(LocalEpoch(*back), t);
  }
  EXPECT_FALSE(ParseFactTime(""));
  EXPECT_FALSE(ParseFactTime("2026/13/01"));
  EXPECT_FALSE(ParseFactTime("2026/02/30"));
  EXPECT_FALSE(ParseFactTime("2026/01/05 4:3:09"));
  EXPECT_FALSE(ParseFactTime("2026/01/05 "));
}

TEST(FileAgeDays, CountsCalendarDays) {
  CivilDate today{2026, 12, 20};
  EXPECT_EQ(FileAgeDays("2026/12/20 23:59:59", today), 0);
  EXPECT_EQ(FileAgeDays("2026/12/19 23:59:00", today), 1);
  EXPECT_EQ(FileAgeDays("2026/12/21", today), -1);
  EXPECT_EQ(FileAgeDays("2025/12/20", today), 365);
  // no 16-bit limit
  EXPECT_EQ(FileAgeDays("1900/01/01", today), DaysFromCivil(today) - DaysFromCivil({1900, 1, 1}));
  EXPECT_FALSE(FileAgeDays("yesterday", today));
}

TEST(CivilDays, RoundTrip) {
  for (std::int64_t d : {-1000000LL, -1LL, 0LL, 20442LL, 2932896LL})
    EXPECT_EQ(DaysFromCivil(CivilFromDays(d)), d);
  EXPECT_EQ(DaysFromCivil({1970, 1, 1}), 0);
  EXPECT_EQ(DaysFromCivil({2000, 3, 1}) - DaysFromCivil({2000, 2, 28}), 2);
}

}  // namespace
}  // namespace velmora
