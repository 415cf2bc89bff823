/*
 * Runs settings through load, change and save on a real ini file, then tests the parsers for day
 * counts and the check state. MyGetSetting fills a Session from the store and returns the values
 * for the controls; MySaveSetting writes the session back. The fixture fixes the clock and points
 * HOME into the temporary tree, so default folders and computed dates are the same on every
 * machine.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::TempTree;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string before setenv, because the pointer getenv returns may not outlive a
    // change to the variable.
    old_home_ = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", tree.MakeFolder("home").c_str(), 1);
    now.date = {2026, 12, 20};
    now.hour = 15;
    now.minute = 4;
    now.second = 5;
  }
  void TearDown() override { setenv("HOME", old_home_.c_str(), 1); }
  // SetUp does not create this file or its folders, so a test starts with an empty store unless it
  // writes the file itself, and a first save has to make the folders.
  std::string ini() { return tree.Path("config/Velmora/Velmora.ini"); }

  TempTree tree;
  FactTime now;
  std::string old_home_;
};

TEST_F(SettingsTest, EmptyStoreGivesTheDefaults) {
  IniSettingsStore store(ini());
  Session session;
  LoadedSettings loaded = MyGetSetting(session, store, now);
  EXPECT_EQ(session.view.Dir1Path(), tree.Path("home"));
  EXPECT_EQ(session.view.File1Folder(), tree.Path("home"));
  EXPECT_EQ(session.view.Text1(), tree.Path("home"));
  EXPECT_EQ(loaded.check1, 0);
  EXPECT_FALSE(loaded.pickers_enabled);
  EXPECT_EQ(session.day.gintDayFrom, 0);
  EXPECT_EQ(loaded.from_days.date, now.date);
  EXPECT_EQ(loaded.to_day.date, now.date);
  EXPECT_EQ(session.view.StrFilterText(), "*.htm;*.jp*");
  EXPECT_EQ(session.view.File1Pattern(), "*.htm;*.jp*");
}

TEST_F(SettingsTest, SavedValuesComeBackAtTheNextStart) {
  std::string folder = tree.MakeFolder("日本 語");
  {
    // The inner scope ends the first store and session, so the values checked below can come only
    // from the file.
    IniSettingsStore store(ini());
    Session session;
    MyGetSetting(session, store, now);
    ASSERT_EQ(session.view.SetDir1Folder(folder), 0);
    session.view.SetText1("typed, never saved");
    session.day.CheckBoxRule(1);
    session.day.SetDayFrom(3);
    session.day.SetDayAbout(10);
    session.view.SetStrFilterText("*.png;*.jp*");
    ASSERT_FALSE(MySaveSetting(session, store, 1));
  }
  // Sections and the keys within them come out in alphabetical order whatever order they were set
  // in, with a blank line between sections. File holds the folder that was set, not the text typed
  // afterwards.
  EXPECT_EQ(ReadBytes(ini()),
            "[Check]\r\nOn=1\r\n\r\n[DAY]\r\nAbout=10\r\nFrom=3\r\n\r\n[FILTER]\r\n"
            "FILTER=*.png;*.jp*\r\n\r\n[Path]\r\nFile=" +
                folder + "\r\n");
  IniSettingsStore store(ini());
  Session session;
  LoadedSettings loaded = MyGetSetting(session, store, now);
  EXPECT_EQ(session.view.Dir1Path(), folder);
  EXPECT_EQ(loaded.check1, 1);
  EXPECT_TRUE(loaded.pickers_enabled);
  EXPECT_EQ(session.day.gintDayFrom, 3);
  EXPECT_EQ(session.day.gintDayAbout, 10);
  // A day count is subtracted from today: 20 December less 3 is the 17th, and less 10 is the 10th.
  EXPECT_EQ(loaded.from_days.date, (CivilDate{2026, 12, 17}));
  EXPECT_EQ(loaded.from_days.hour, 15) << "same clock time";
  EXPECT_EQ(loaded.to_day.date, (CivilDate{2026, 12, 10}));
  EXPECT_EQ(session.view.StrFilterText(), "*.png;*.jp*");
}

TEST_F(SettingsTest, UnreadableValuesTakeTheirDefaultsTheRestIsKept) {
  tree.MakeFile("config/Velmora/Velmora.ini",
                "garbage line\n[Path]\nFile=" + tree.Path("deleted") +
                    "\n[Check]\nOn=yes\n[DAY]\nFrom=12345678901234567890\nAbout=-4\n"
                    "[FILTER]\nFILTER=*.txt\n[Other]\nkeep=me\n");
  IniSettingsStore store(ini());
  Session session;
  LoadedSettings loaded = MyGetSetting(session, store, now);
  EXPECT_EQ(session.view.Dir1Path(), tree.Path("home")) << "a missing folder falls back home";
  EXPECT_EQ(session.view.Text1(), tree.Path("home"));
  EXPECT_EQ(loaded.check1, 0);
  // 12345678901234567890 does not fit a signed 64-bit integer, so the count becomes 0 instead of a
  // wrapped or clamped number.
  EXPECT_EQ(session.day.gintDayFrom, 0);
  EXPECT_EQ(session.day.gintDayAbout, -4);
  // A negative count is valid and points ahead: 20 - (-4) gives 24 December.
  EXPECT_EQ(loaded.to_day.date, (CivilDate{2026, 12, 24}));
  EXPECT_EQ(session.view.StrFilterText(), "*.txt");
  ASSERT_FALSE(MySaveSetting(session, store, 0));
  std::string saved = ReadBytes(ini());
  EXPECT_NE(saved.find("keep=me"), std::string::npos) << "unknown keys survive a save";
  EXPECT_NE(saved.find("garbage line"), std::string::npos);
}

TEST_F(SettingsTest, WindowSizeIsSavedBesideTheSettingsAndReadBack) {
  {
    IniSettingsStore store(ini());
    Session session;
    MyGetSetting(session, store, now);
    EXPECT_EQ(ReadWindowSize(store), std::nullopt) << "nothing stored yet";
    ASSERT_FALSE(MySaveSetting(session, store, 0, WindowSize{640, 480}));
  }
  std::string saved = ReadBytes(ini());
  EXPECT_NE(saved.find("[Window]\r\nHeight=480\r\nWidth=640\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[Path]\r\nFile="), std::string::npos) << "in the same write";
  IniSettingsStore store(ini());
  EXPECT_EQ(ReadWindowSize(store), (WindowSize{640, 480}));
  // A save without a size leaves the stored one alone.
  Session session;
  MyGetSetting(session, store, now);
  ASSERT_FALSE(MySaveSetting(session, store, 0));
  EXPECT_EQ(ReadWindowSize(store), (WindowSize{640, 480}));

  // Either length unreadable: no size at all.
  const char* unreadable[][2] = {
      {"640", ""},     {"640", "x"},      {"640", "48O"},         {"0", "480"},
      {"-640", "480"}, {"640", "100001"}, {"99999999999", "480"}, {" 640", "480"},
  };
  // Both lengths must be plain whole numbers from 1 to 100000. "48O" ends in a letter, 100001 is
  // one past the limit, and a leading space is refused too. One bad length discards the good one
  // beside it.
  for (const auto& lengths : unreadable) {
    tree.MakeFile("config/Velmora/Velmora.ini",
                  std::string("[Window]\nWidth=") + lengths[0] + "\nHeight=" + lengths[1] + "\n");
    // A new store for each rewritten file, so nothing an earlier store has read can affect the
    // result.
    IniSettingsStore again(ini());
    EXPECT_EQ(ReadWindowSize(again), std::nullopt) << lengths[0] << " x " << lengths[1];
  }
  // The two ends of the accepted range, 100000 and 1, are themselves valid.
  tree.MakeFile("config/Velmora/Velmora.ini", "[Window]\nWidth=100000\nHeight=1\n");
  IniSettingsStore widest(ini());
  EXPECT_EQ(ReadWindowSize(widest), (WindowSize{100000, 1}));
}

TEST(ParseDayCount, WholeNumbersInsideTheCalendarOnly) {
  CivilDate today{2026, 12, 20};
  // The limits apply to the date a count leads to, not to the count itself. From 20 December 2026,
  // 100173 days back is 14 September 1752, the earliest date accepted, and -2912089 leads to 31
  // December 9999. One day beyond either end gives 0.
  std::int64_t to_1752 = DaysFromCivil(today) - DaysFromCivil({1752, 9, 14});
  std::int64_t to_9999 = DaysFromCivil(today) - DaysFromCivil({9999, 12, 31});
  EXPECT_EQ(ParseDayCount("14", today), 14);
  EXPECT_EQ(ParseDayCount("-3", today), -3);
  EXPECT_EQ(ParseDayCount(std::to_string(to_1752), today), to_1752);
  EXPECT_EQ(ParseDayCount(std::to_string(to_1752 + 1), today), 0);
  EXPECT_EQ(ParseDayCount(std::to_string(to_9999), today), to_9999);
  EXPECT_EQ(ParseDayCount(std::to_string(to_9999 - 1), today), 0);
  // The whole text must be an integer with at most a minus sign in front: "1.5" is not cut to 1,
  // and "+2" is refused. Zero is the fallback, so a caller cannot tell bad text from a stored 0.
  for (const char* bad : {"", " 1", "1.5", "1e3", "+2", "x"})
    EXPECT_EQ(ParseDayCount(bad, today), 0) << bad;
}

TEST(ParseCheck, ZeroOneOrTwo) {
  EXPECT_EQ(ParseCheck("1"), 1);
  EXPECT_EQ(ParseCheck("2"), 2);
  // Numbers outside 0 to 2 fall back to 0, as empty text does; they are not clamped to 2.
  EXPECT_EQ(ParseCheck("3"), 0);
  EXPECT_EQ(ParseCheck(""), 0);
}

}  // namespace
}  // namespace velmora
