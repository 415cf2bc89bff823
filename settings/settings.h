#pragma once
// The five settings that survive from one run to the next: the last folder,
// the day-window switch, the two day counts and the pattern, under the
// sections and keys "Path"/"File", "Check"/"On", "DAY"/"From", "DAY"/"About"
// and "FILTER"/"FILTER".
#include <string>

#include "core/local_time.h"
#include "core/session.h"
#include "platform/settings_store.h"

namespace velmora {

// What the window shows after the load.
struct LoadedSettings {
  int check1 = 0;                // Check1's value: 0, 1 or 2
  bool pickers_enabled = false;  // from the check box rule
  FactTime from_days;            // the date and time FromDays shows
  FactTime to_day;               // the date and time toDay shows
};

// Loads the settings into the session. A stored folder that cannot be shown
// falls back to the home folder (then to "/"); a stored value that cannot be
// read takes its default. now is the current local date and time.
LoadedSettings MyGetSetting(Session& session, SettingsStore& store, const FactTime& now);

// The window's size in its own (logical) pixels.
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The stored window size, or nothing when either length is missing or is
// not a whole number from 1 to kLongestWindowSide.
std::optional<WindowSize> ReadWindowSize(SettingsStore& store);
inline constexpr int kLongestWindowSide = 100000;

// Saves the settings in one write, with the window's size when given: Ok,
// or the errno and the file.
SysError MySaveSetting(const Session& session, SettingsStore& store, int check1,
                       std::optional<WindowSize> window = std::nullopt);

// The local date and time now.
FactTime LocalNow();

// The date and time that lies count days before now (same clock time).
FactTime DaysBefore(const FactTime& now, std::int64_t count);

// Reads a stored day count: a whole number whose date lies from 1752-09-14
// to 9999-12-31 counted back from today; anything else reads as 0.
std::int64_t ParseDayCount(const std::string& text, const CivilDate& today);

// Reads a stored switch: "0", "1" or "2"; anything else reads as 0.
int ParseCheck(const std::string& text);

}  // namespace velmora
