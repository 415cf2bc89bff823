/*
 * Pins how a day filter decides whether a file's age in days is left out. A table of cases goes
 * through the setters to the predicate, and two further tests feed picked dates and check box
 * states to the rules that fill the same fields. Every case starts from a fresh DayWindow, so
 * nothing carries over between them.
 */
#include "core/day_window.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct WindowCase {
  int check;
  std::int64_t from, about, age;
  // True means the age is left out, so an age inside the window expects false.
  bool out;
};

class DayWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(DayWindowTest, IsOutOfDayWindow) {
  const WindowCase& c = GetParam();
  DayWindow w;
  w.SetCheckOn(c.check);
  w.SetDayFrom(c.from);
  w.SetDayAbout(c.about);
  EXPECT_EQ(w.IsOutOfDayWindow(c.age), c.out)
      << "check " << c.check << " window " << c.from << ".." << c.about << " age " << c.age;
}

INSTANTIATE_TEST_SUITE_P(Table, DayWindowTest,
                         ::testing::Values(
                             // switch off: nothing is left out
                             WindowCase{0, 2, 7, 100, false}, WindowCase{0, 0, 0, -5, false},
                             // either order of the ends, both ends inside
                             WindowCase{1, 7, 2, 2, false}, WindowCase{1, 7, 2, 7, false},
                             WindowCase{1, 7, 2, 1, true}, WindowCase{1, 7, 2, 8, true},
                             WindowCase{1, 2, 7, 2, false}, WindowCase{1, 2, 7, 8, true},
                             // equal ends: exactly that age
                             WindowCase{1, 3, 3, 3, false}, WindowCase{1, 3, 3, 2, true},
                             WindowCase{1, 0, 0, 0, false}, WindowCase{1, 0, 0, -1, true},
                             // grayed (2) keeps the filter on
                             WindowCase{2, 0, 0, 1, true}));

TEST(DayWindow, PickerRuleStoresPastAndTodayOnly) {
  DayWindow w;
  CivilDate today{2026, 12, 20};
  w.PickerRule(DayWindow::Picker::kFromDays, {2026, 12, 17}, today);
  EXPECT_EQ(w.gintDayFrom, 3);
  // Tomorrow would count as -1 day; the 3 stored from 17 to 20 December has to survive it.
  w.PickerRule(DayWindow::Picker::kFromDays, {2026, 12, 21}, today);
  EXPECT_EQ(w.gintDayFrom, 3) << "a future date keeps the count";
  w.PickerRule(DayWindow::Picker::kToDay, today, today);
  EXPECT_EQ(w.gintDayAbout, 0);
  // This is 46,374 days back, more than a signed 16-bit count can hold (32,767).
  w.PickerRule(DayWindow::Picker::kToDay, {1900, 1, 1}, today);
  EXPECT_EQ(w.gintDayAbout, DaysFromCivil(today) - DaysFromCivil({1900, 1, 1}))
      << "no 16-bit limit";
}

TEST(DayWindow, CheckBoxRuleEnablesPickersOnlyWhenTicked) {
  DayWindow w;
  EXPECT_TRUE(w.CheckBoxRule(1));
  EXPECT_EQ(w.gintCheckOn, 1);
  // Grayed is stored as 2 but gives false for the pickers, although the table above shows that 2
  // still filters.
  EXPECT_FALSE(w.CheckBoxRule(2));
  EXPECT_EQ(w.gintCheckOn, 2);
  EXPECT_FALSE(w.CheckBoxRule(0));
  EXPECT_EQ(w.gintCheckOn, 0);
}

}  // namespace
}  // namespace velmora
