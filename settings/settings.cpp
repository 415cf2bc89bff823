/*
 * Moves settings between the session and a store that holds them as strings. The load checks the
 * folder, the switch and the day counts, replaces what does not pass, sets the session's view and
 * day parts, and returns what the window shows. The save reads the session back under the same
 * keys and hands everything over in one write; its caller supplies the switch and the window size.
 */
#include "settings/settings.h"

#include <charconv>
#include <ctime>

#include "platform/user_folders.h"

namespace velmora {
namespace {

constexpr const char* kDefaultPattern = "*.htm;*.jp*";

// The fallback stands in only for a missing value: a stored empty string comes back empty, so an
// empty pattern stays empty.
std::string ReadOr(SettingsStore& store, const char* section, const char* key,
                   const std::string& fallback) {
  std::optional<std::string> value = store.Read(section, key);
  return value ? *value : fallback;
}

}  // namespace

FactTime LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  FactTime now;
  now.date = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
  now.hour = tm.tm_hour;
  now.minute = tm.tm_min;
  now.second = tm.tm_sec;
  return now;
}

FactTime DaysBefore(const FactTime& now, std::int64_t count) {
  FactTime t = now;
  // Going through a day number carries over month and year ends: one day before 2024-03-01 is
  // 2024-02-29. A negative count gives a later date.
  t.date = CivilFromDays(DaysFromCivil(now.date) - count);
  return t;
}

std::int64_t ParseDayCount(const std::string& text, const CivilDate& today) {
  std::int64_t value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // The number must use up the whole text: "12x" reads as 0, while "-3" passes.
  if (ec != std::errc() || ptr != end || text.empty()) return 0;
  // A larger count lies further back, so the earliest date sets the upper limit and the latest
  // date the lower, negative one.
  if (value > DaysFromCivil(today) - DaysFromCivil({1752, 9, 14}) ||
      value < DaysFromCivil(today) - DaysFromCivil({9999, 12, 31}))
    return 0;
  return value;
}

int ParseCheck(const std::string& text) {
  if (text == "1") return 1;
  if (text == "2") return 2;
  return 0;
}

LoadedSettings MyGetSetting(Session& session, SettingsStore& store, const FactTime& now) {
  FolderView& view = session.view;
  LoadedSettings loaded;

  std::string home = HomeFolder();
  std::string folder = ReadOr(store, "Path", "File", home);
  // Only an absolute path names a folder: a relative one would be found
  // against whatever the working folder happens to be.
  if (folder.empty() || folder[0] != '/' || view.SetDir1Folder(folder) != 0) {
    folder = home;
    if (view.SetDir1Folder(folder) != 0) {
      folder = '/';  // a char: GCC 12 warns wrongly (-Wrestrict) on "/" here
      view.SetDir1Folder(folder);
    }
  }
  // Read back from the view once the fallbacks are done, so both follow the folder it ended on.
  view.SetFile1Folder(view.Dir1Path());
  view.SetText1(view.Dir1Path());

  loaded.check1 = ParseCheck(ReadOr(store, "Check", "On", "0"));
  loaded.pickers_enabled = session.day.CheckBoxRule(loaded.check1);

  // Checked against the same now that DaysBefore counts from, so an accepted count cannot leave
  // the date range.
  std::int64_t n = ParseDayCount(ReadOr(store, "DAY", "From", "0"), now.date);
  session.day.SetDayFrom(n);
  loaded.from_days = DaysBefore(now, n);
  std::int64_t m = ParseDayCount(ReadOr(store, "DAY", "About", "0"), now.date);
  session.day.SetDayAbout(m);
  loaded.to_day = DaysBefore(now, m);

  std::string pattern = ReadOr(store, "FILTER", "FILTER", kDefaultPattern);
  view.SetStrFilterText(pattern);
  view.SetFile1Pattern(pattern);
  return loaded;
}

std::optional<WindowSize> ReadWindowSize(SettingsStore& store) {
  auto length = [&store](const char* key) -> std::optional<int> {
    std::optional<std::string> text = store.Read("Window", key);
    if (!text || text->empty()) return std::nullopt;
    int value = 0;
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end || value < 1 || value > kLongestWindowSide)
      return std::nullopt;
    return value;
  };
  std::optional<int> width = length("Width");
  std::optional<int> height = length("Height");
  // A size needs both lengths: a width of 800 with no valid height gives nothing.
  if (!width || !height) return std::nullopt;
  return WindowSize{*width, *height};
}

SysError MySaveSetting(const Session& session, SettingsStore& store, int check1,
                       std::optional<WindowSize> window) {
  std::map<std::pair<std::string, std::string>, std::string> values = {
      {{"Path", "File"}, session.view.File1Folder()},
      {{"Check", "On"}, std::to_string(check1)},
      {{"DAY", "From"}, std::to_string(session.day.GetDayFrom())},
      {{"DAY", "About"}, std::to_string(session.day.GetDayAbout())},
      {{"FILTER", "FILTER"}, session.view.StrFilterText()},
  };
  // Without a size, the write carries no Window keys at all.
  if (window) {
    values[{"Window", "Width"}] = std::to_string(window->width);
    values[{"Window", "Height"}] = std::to_string(window->height);
  }
  return store.Write(values);
}

}  // namespace velmora
