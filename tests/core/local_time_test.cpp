#include "core/local_time.h"

#include <gtest/gtest.h>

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
