// The manual pages against the programs' own help, so that neither can gain
// or lose an option or a command without the other.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::ProgramCall;
using testing::ProgramRun;
using testing::ReadBytes;
using testing::RunProgram;

// The page's text with the roff escapes that matter here undone: "\-" is a
// dash, "\f?" a change of font.
std::string PlainRoff(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  return std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
}

// Every option named in the text: -x or --word (a bare "--" is not one).
std::set<std::string> OptionsIn(const std::string& text) {
  std::set<std::string> options;
  std::regex option(R"((^|[\s,|(\[])(--[a-z][a-z0-9-]*|-[A-Za-z])(?=[\s=,|)\]]|$))");
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
    options.insert((*it)[2]);
  return options;
}

std::string Joined(const std::set<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) joined += item + " ";
  return joined;
}

// The section of a page from its heading to the next one.
std::string Section(const std::string& page, const std::string& heading) {
  std::size_t start = page.find(".SH " + heading + "\n");
  if (start == std::string::npos) return "";
  std::size_t end = page.find("\n.SH ", start + 1);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct Page {
  const char* program;
  const char* path;  // below the built man folder
  const char* commands_heading;
};

void PrintTo(const Page& page, std::ostream* os) { *os << page.path; }

class ManPage : public ::testing::TestWithParam<Page> {};

std::string HelpOf(const std::string& program) {
  ProgramCall call;
  // The window program is stopped should it open a window instead.
  call.argv = {"timeout", "-s", "KILL", "10", program, "--help"};
  call.env = {{"QT_QPA_PLATFORM", "offscreen"}};
  ProgramRun run = RunProgram(call);
  return run.status == 0 ? run.out : "";
}

TEST_P(ManPage, NamesTheOptionsAndCommandsOfTheHelp) {
  const Page& p = GetParam();
  std::string program = std::string(p.program) == "velmora-cli" ? VELMORA_CLI : VELMORA_WINDOW;
  if (program.empty()) GTEST_SKIP() << "the window program is not built";
  std::string help = HelpOf(program);
  ASSERT_FALSE(help.empty()) << program << " --help";
  std::string page = PlainRoff(ReadBytes(std::string(VELMORA_MAN_DIR) + "/" + p.path));
  ASSERT_FALSE(page.empty()) << p.path;
  EXPECT_EQ(Joined(OptionsIn(page)), Joined(OptionsIn(help))) << p.path;
  EXPECT_EQ(page.find("@PROJECT_VERSION@"), std::string::npos) << "the version is filled in";
  EXPECT_NE(page.find(VELMORA_VERSION), std::string::npos);

  if (*p.commands_heading == '\0') return;
  // The help's commands are its lines "  word FOLDER"; the page's are the
  // items of its commands section.
  std::set<std::string> help_commands, page_commands;
  std::regex help_line(R"(\n  ([a-z][a-z-]*) FOLDER)");
  for (std::sregex_iterator it(help.begin(), help.end(), help_line), end; it != end; ++it)
    help_commands.insert((*it)[1]);
  std::string section = Section(page, p.commands_heading);
  std::regex item(R"(\.TP\n\.BI? ([a-z][a-z-]*))");
  for (std::sregex_iterator it(section.begin(), section.end(), item), end; it != end; ++it)
    page_commands.insert((*it)[1]);
  EXPECT_FALSE(help_commands.empty());
  EXPECT_EQ(Joined(page_commands), Joined(help_commands)) << p.path;
}

// At the widths of common terminals, as man sets them (-rLL); -k reads the
// page as UTF-8.
TEST_P(ManPage, RendersWithoutWarningsAtEveryCommonWidth) {
  const Page& p = GetParam();
  for (int width : {60, 70, 80, 90, 100, 120}) {
    ProgramCall call;
    call.argv = {"groff",
                 "-k",
                 "-man",
                 "-Tutf8",
                 "-ww",
                 "-z",
                 "-rLL=" + std::to_string(width) + "n",
                 std::string(VELMORA_MAN_DIR) + "/" + p.path};
    ProgramRun run = RunProgram(call);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "") << p.path << " at " << width << " columns";
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPage,
                         ::testing::Values(Page{"velmora-cli", "man1/velmora-cli.1", "COMMANDS"},
                                           Page{"velmora-cli", "ja/man1/velmora-cli.1", "コマンド"},
                                           Page{"velmora", "man1/velmora.1", ""},
                                           Page{"velmora", "ja/man1/velmora.1", ""}),
                         [](const ::testing::TestParamInfo<Page>& info) {
                           std::string name = info.param.path;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace velmora
