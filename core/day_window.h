#pragma once
// The day window: a listing can be limited to files whose age (whole local
// calendar days since their last modification) lies between two day counts,
// inclusive, whichever of the two is larger. The switch is the value of the
// check box Check1: 0 clear, 1 ticked, 2 grayed (the filter stays on).
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/folder_view.h"
#include "core/local_time.h"

namespace velmora {

class DayWindow {
 public:
  int gintCheckOn = 0;
  std::int64_t gintDayFrom = 0;
  std::int64_t gintDayAbout = 0;

  void SetCheckOn(int value) { gintCheckOn = value; }
  void SetDayFrom(std::int64_t value) { gintDayFrom = value; }
  void SetDayAbout(std::int64_t value) { gintDayAbout = value; }
  int GetCheckOn() const { return gintCheckOn; }
  std::int64_t GetDayFrom() const { return gintDayFrom; }
  std::int64_t GetDayAbout() const { return gintDayAbout; }

  // True when a file of this age is to be left out.
  bool IsOutOfDayWindow(std::int64_t age) const;

  // The check box rule: stores the value and tells whether the two date
  // pickers are enabled (only when the value is 1).
  bool CheckBoxRule(int check1_value);

  // The picker rule: a picked date of today or before stores its count of
  // days before today; a date after today stores nothing.
  enum class Picker { kFromDays, kToDay };
  void PickerRule(Picker picker, const CivilDate& picked, const CivilDate& today);
};

// The age of a file from its modification text: today's date minus the
// modification date, in calendar days. Nothing when the text is not a
// regional date-time.
std::optional<std::int64_t> FileAgeDays(std::string_view my_modify, const CivilDate& today);

// The one "is this file listed" step of every writer: reads the facts of
// File1's entry at index (as a walk read them ahead, or now) and tests its
// age against the day window. With FactText::kFill it also refreshes the
// view's facts (myModify, mySize, myCreate) for that entry, for the writers
// that show them; kNone leaves the text unformatted but reads the facts (a
// copy checks the identity); kUnused is for writers that use nothing of the
// facts but the day window: while the window is off no facts are read (the
// entry's type came with its folder's read) and only a name whose path is
// too long to use fails. error is the errno value when the facts cannot be
// read (the file is then not listed).
enum class FactText { kFill, kNone, kUnused };
struct ListedResult {
  bool listed = false;
  int error = 0;
  std::int64_t age = 0;
  // The file's device and inode as read (zero where unknown): a copy checks
  // that the file it opens is this one.
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
};
ListedResult IsListedFile(FolderView& view, const DayWindow& window, std::size_t index,
                          const CivilDate& today, FactText text = FactText::kFill);

}  // namespace velmora
