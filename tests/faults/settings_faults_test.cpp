// Settings that cannot be read as the program wrote them: a garbage file,
// values that are not numbers, day counts of 20 digits, a last folder that
// is gone or not a folder; and two programs saving at once. What cannot be
// read takes its default, the rest is kept, the folder falls back to the
// home folder, and the file is never torn.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "faults/fault_support.h"
#include "platform/settings_store.h"
#include "settings/settings.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::TempTree;

// A fixed clock, so the dates worked out from day counts do not depend on the day the test runs: a
// count of 2 gives 8 January 2026.
const FactTime kNow{{2026, 1, 10}, 9, 30, 0};

// Each test runs with HOME set to a folder of its own temporary tree, so the fallback to the home
// folder has a known path to compare with.
class SettingsFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = tree_.MakeFolder("home");
    // The pointer belongs to the environment and may not outlive the setenv below, so its text is
    // copied first.
    const char* old = std::getenv("HOME");
    had_home_ = old != nullptr;
    if (old) old_home_ = old;
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    if (had_home_)
      setenv("HOME", old_home_.c_str(), 1);
    else
      unsetenv("HOME");
  }
  // Writes the bytes as given, with no line ends added, and returns the path to hand to the store.
  std::string WriteIni(const std::string& bytes) {
    return tree_.MakeFile("config/Velmora.ini", bytes);
  }

  TempTree tree_;
  std::string home_;
  std::string old_home_;
  // Tells an unset HOME from an empty one: TearDown removes the variable in the first case and
  // sets it back to "" in the second.
  bool had_home_ = false;
};

TEST_F(SettingsFaults, AGarbageFileGivesDefaultsForWhatCannotBeReadTheRestKept) {
  // Built by count because a NUL in a plain literal would end the string there.
  std::string garbage(1, '\0');
  garbage += "\xff\xfe garbage\n[DAY\nFrom==\n\x01\x02\x03\r\n";
  // 131 is odd, so every 256 steps give each byte value once (0, 131, 6, 137, ...); 4096 steps
  // give each 16 times, line ends, brackets and equal signs among them.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 131) % 256);
  // The leading line end closes whatever line the garbage left open, so that this [DAY] starts a
  // line and its From=5 can be read.
  std::string path = WriteIni(garbage + "\n[DAY]\nFrom=5\nAbout=zz\n[Check]\nOn=maybe\n" +
                              std::string(1000, '=') + "\n");
  IniSettingsStore store(path);
  Session session;
  LoadedSettings loaded = MyGetSetting(session, store, kNow);
  EXPECT_EQ(session.day.gintDayFrom, 5);
  EXPECT_EQ(session.day.gintDayAbout, 0);
  EXPECT_EQ(loaded.check1, 0);
  EXPECT_EQ(session.view.Dir1Path(), home_);
  EXPECT_EQ(session.view.StrFilterText(), "*.htm;*.jp*");

  // Saving over the garbage gives a file that reads back whole.
  session.day.SetDayAbout(9);
  // A false result means the save worked. From is still the 5 loaded above, and the last argument
  // is the switch that comes back as check1.
  ASSERT_FALSE(MySaveSetting(session, store, 1));
  // A new session, so the values checked below can come only from the file.
  Session again;
  LoadedSettings reloaded = MyGetSetting(again, store, kNow);
  EXPECT_EQ(again.day.gintDayFrom, 5);
  EXPECT_EQ(again.day.gintDayAbout, 9);
  EXPECT_EQ(reloaded.check1, 1);
}

struct ValueCase {
  const char* label;
  std::string text;
  std::int64_t day_count;  // what a day count of this text reads as
  int check;               // what a switch of this text reads as
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UnreadableValues : public SettingsFaults, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(UnreadableValues, ReadAsTheirDefaults) {
  const ValueCase& c = GetParam();
  // One text goes into both day counts and the switch, so each case tries both kinds of value.
  std::string path = WriteIni("[DAY]\r\nFrom=" + c.text + "\r\nAbout=" + c.text +
                              "\r\n[Check]\r\nOn=" + c.text + "\r\n");
  IniSettingsStore store(path);
  Session session;
  LoadedSettings loaded = MyGetSetting(session, store, kNow);
  EXPECT_EQ(session.day.gintDayFrom, c.day_count);
  EXPECT_EQ(session.day.gintDayAbout, c.day_count);
  EXPECT_EQ(loaded.check1, c.check);
  // The date must follow the count actually used: an unreadable text counts as 0 and gives the
  // date of kNow itself.
  EXPECT_EQ(loaded.from_days.date, DaysBefore(kNow, c.day_count).date);
}

// "2" is the control: without it a reader that answered 0 to everything would pass. The 20-digit
// texts do not fit in 64 signed bits. 200000 does, but reaches back some 547 years from 2026, to
// about 1478, and still reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Values, UnreadableValues,
    ::testing::Values(ValueCase{"Readable", "2", 2, 2}, ValueCase{"Word", "abc", 0, 0},
                      ValueCase{"Fraction", "1.5", 0, 0}, ValueCase{"LeadingBlank", " 3", 0, 0},
                      ValueCase{"TrailingBlank", "3 ", 0, 0}, ValueCase{"Empty", "", 0, 0},
                      ValueCase{"Hex", "0x10", 0, 0}, ValueCase{"PlusSign", "+3", 0, 0},
                      ValueCase{"Exponent", "1e3", 0, 0},
                      ValueCase{"FullWidthDigit", "\xef\xbc\x93", 0, 0},
                      ValueCase{"TwentyDigits", "12345678901234567890", 0, 0},
                      ValueCase{"TwentyDigitsNegative", "-12345678901234567890", 0, 0},
                      ValueCase{"TwentyNines", "99999999999999999999", 0, 0},
                      ValueCase{"BeforeTheCalendar", "200000", 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

struct FolderCase {
  const char* label;
  std::string stored;  // relative to the tree ("@" + text: the text as is)
};

class MissingLastFolder : public SettingsFaults,
                          public ::testing::WithParamInterface<FolderCase> {};

TEST_P(MissingLastFolder, FallsBackToTheHomeFolder) {
  tree_.MakeFile("plain.txt", "not a folder");
  tree_.MakeFolder("src");
  std::string stored = GetParam().stored;
  // A search from position 0 matches only a leading "@". So "@src" is stored as the relative
  // "src", "@" as an empty value, and "gone" as a full path inside the tree.
  stored = stored.rfind("@", 0) == 0 ? stored.substr(1) : tree_.Path(stored);
  std::string path = WriteIni("[Path]\nFile=" + stored + "\n[DAY]\nFrom=4\n");
  // A relative folder would be found against the working folder.
  std::filesystem::path cwd = std::filesystem::current_path();
  // From here "src" and "." do name existing folders, so those cases can fall back only because
  // they are relative. The working folder belongs to the whole process, so it is put back before
  // the checks.
  std::filesystem::current_path(tree_.root());
  IniSettingsStore store(path);
  Session session;
  MyGetSetting(session, store, kNow);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(session.view.Dir1Path(), home_);
  EXPECT_EQ(session.view.File1Folder(), home_);
  EXPECT_EQ(session.view.Text1(), home_);
  EXPECT_EQ(session.day.gintDayFrom, 4);  // the rest still loads
}

INSTANTIATE_TEST_SUITE_P(Folders, MissingLastFolder,
                         ::testing::Values(FolderCase{"Deleted", "gone"},
                                           FolderCase{"APlainFile", "plain.txt"},
                                           FolderCase{"Empty", "@"}, FolderCase{"Relative", "@src"},
                                           FolderCase{"Dot", "@."},
                                           FolderCase{"WindowsDefault", "@c:\\"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Two programs closing at once, each saving many times: every version of
// the file that a reader can see is one program's whole save.
TEST_F(SettingsFaults, TwoProcessesSavingAtOnceNeverTearTheFile) {
  std::string path = tree_.Path("config/Velmora.ini");
  // Made before the fork, so both children and the parent's check use the same paths.
  std::string folders[2] = {tree_.MakeFolder("A"), tree_.MakeFolder("B")};
  pid_t children[2];
  for (int id = 0; id < 2; ++id) {
    children[id] = fork();
    if (children[id] == 0) {
      Session session;
      session.view.SetDir1Folder(folders[id]);
      session.view.SetStrFilterText(id == 0 ? "*.a" : "*.b");
      // Every saved value differs between the two programs, the switch included (it is the id), so
      // a mix of two saves shows whichever value is foreign.
      session.day.SetDayFrom(id == 0 ? 1111 : 2222);
      session.day.SetDayAbout(id == 0 ? 1111 : 2222);
      IniSettingsStore store(path);
      int failures = 0;
      for (int i = 0; i < 300; ++i)
        if (MySaveSetting(session, store, id)) ++failures;
      // Ends the child here, without returning into the test runner or destroying its copy of the
      // fixture; the status carries the result to the parent.
      _exit(failures == 0 ? 0 : 1);
    }
  }
  // Returns "" for one program's whole save, otherwise what is wrong. Values are keyed by section
  // and name together, as in "[DAY]From".
  auto check = [&](const std::string& bytes) -> std::string {
    std::map<std::string, std::string> values;
    std::string section;
    std::size_t start = 0;
    while (start < bytes.size()) {
      // Every line must end in CR LF, so a file cut in the middle of a line is caught here.
      std::size_t end = bytes.find("\r\n", start);
      if (end == std::string::npos) return "a line without its end";
      std::string line = bytes.substr(start, end - start);
      start = end + 2;
      if (!line.empty() && line[0] == '[')
        section = line;
      else if (std::size_t eq = line.find('='); eq != std::string::npos)
        values[section + line.substr(0, eq)] = line.substr(eq + 1);
    }
    // The folder decides whose save this should be. Anything but A is taken for B at first, and
    // the next line rejects it if it is not B either. A missing key reads as "" and so fails its
    // comparison.
    int id = values["[Path]File"] == folders[0] ? 0 : 1;
    if (values["[Path]File"] != folders[id]) return "no folder";
    std::string count = id == 0 ? "1111" : "2222";
    if (values["[DAY]From"] != count || values["[DAY]About"] != count ||
        values["[FILTER]FILTER"] != (id == 0 ? "*.a" : "*.b") ||
        values["[Check]On"] != std::to_string(id))
      return "a mix of two saves";
    return "";
  };
  int running = 2, reads = 0;
  std::string torn;
  while (running > 0) {
    for (pid_t& child : children) {
      int status = 0;
      // WNOHANG keeps the parent reading while the children save. A reaped child is set to 0, so
      // it is not waited for or counted again.
      if (child > 0 && waitpid(child, &status, WNOHANG) == child) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
        child = 0;
        --running;
      }
    }
    std::string bytes;
    // Until the first save lands there is no file to read; the loop goes back to looking for ended
    // children.
    if (access(path.c_str(), F_OK) != 0) continue;
    bytes = ReadBytes(path);
    ++reads;
    // Keeps only the first bad version, with its bytes, for the failure message.
    if (std::string problem = check(bytes); !problem.empty() && torn.empty())
      torn = problem + ":\n" + bytes;
  }
  EXPECT_EQ(torn, "");
  EXPECT_EQ(check(ReadBytes(path)), "");
  // Without at least one read during the saves, the empty torn text would prove nothing.
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace velmora
