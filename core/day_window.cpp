/*
 * Decides by age in whole days whether a file is listed. The check box and picker rules store the
 * switch and the bounds, and IsListedFile takes a file's facts from the view, turns its local day
 * into an age and tests that against them.
 */
#include "core/day_window.h"

#include <cerrno>

namespace velmora {

bool DayWindow::IsOutOfDayWindow(std::int64_t age) const {
  std::int64_t lower = gintDayAbout;
  std::int64_t upper = gintDayFrom;
  // The bounds may come in either order: 2 in gintDayFrom and 7 in gintDayAbout give lower 2 and
  // upper 7, and ages 2 and 7 both stay in.
  if (gintDayFrom < gintDayAbout) {
    lower = gintDayFrom;
    upper = gintDayAbout;
  }
  bool out = age > upper || age < lower;
  return gintCheckOn == 0 ? false : out;
}

bool DayWindow::CheckBoxRule(int check1_value) {
  SetCheckOn(check1_value);
  return check1_value == 1;
}

void DayWindow::PickerRule(Picker picker, const CivilDate& picked, const CivilDate& today) {
  std::int64_t difference = DaysFromCivil(picked) - DaysFromCivil(today);
  // Three days before today gives -3, stored as 3; tomorrow gives 1 and leaves the bound as it
  // was.
  if (difference >= 1) return;
  if (picker == Picker::kFromDays)
    SetDayFrom(-difference);
  else
    SetDayAbout(-difference);
}

std::optional<std::int64_t> FileAgeDays(std::string_view my_modify, const CivilDate& today) {
  std::optional<FactTime> time = ParseFactTime(my_modify);
  if (!time) return std::nullopt;
  return DaysFromCivil(today) - DaysFromCivil(time->date);
}

ListedResult IsListedFile(FolderView& view, const DayWindow& window, std::size_t index,
                          const CivilDate& today, FactText text) {
  if (text == FactText::kUnused && window.gintCheckOn == 0) {
    int error = view.File1Usable(index);
    return {error == 0, error, 0};
  }
  FileStat stat;
  std::optional<std::int64_t> day;
  if (int error = view.File1Stat(index, stat, &day); error != 0) return {false, error, 0};
  if (text == FactText::kFill) view.SetFacts(stat);
  // A time without a local day has no age, so the file fails here even while the window is off.
  if (!day) return {false, EINVAL, 0};
  std::int64_t age = DaysFromCivil(today) - *day;
  return {!window.IsOutOfDayWindow(age), 0, age, stat.dev, stat.ino};
}

}  // namespace velmora
