// The layers run one way, platform <- core <- output, copy, settings <- cli,
// ui: every project include of every source file is checked against that
// order, and nothing below ui/ includes Qt's GUI or widget modules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A layer may include its own headers and those of every lower rank.
const std::map<std::string, int>& Ranks() {
  static const std::map<std::string, int> ranks = {
      {"platform", 0}, {"core", 1}, {"output", 2}, {"copy", 2},
      {"settings", 2}, {"cli", 3},  {"ui", 3},
  };
  return ranks;
}

// Sideways includes between layers of one rank that the design has: the copy
// tools read the all-files list.
bool SidewaysAllowed(const std::string& from, const std::string& to) {
  return from == "copy" && to == "output";
}

// The verdict for one include, "" when it is allowed.
std::string Check(const std::string& from, const std::string& include) {
  std::smatch m;
  static const std::regex qt_gui(
      R"(^<(QtGui|QtWidgets|QtWebEngine\w*|QtSvg)/|^<Q(Widget|Application|GuiApplication|Pixmap|Image|Icon|Painter|Font|Color|Window)>$)");
  if (from != "ui" && std::regex_search(include, qt_gui)) return "Qt GUI below ui/";
  static const std::regex project(R"(^"([a-z_]+)/)");
  if (!std::regex_search(include, m, project)) return "";
  std::string to = m[1];
  auto target = Ranks().find(to);
  if (target == Ranks().end() || to == from) return "";
  int from_rank = Ranks().at(from);
  if (target->second < from_rank) return "";
  if (target->second == from_rank && SidewaysAllowed(from, to)) return "";
  return from + " may not include " + to;
}

TEST(Layering, RuleTable) {
  struct Case {
    const char* from;
    const char* include;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{
           {"core", "\"platform/sys_error.h\"", true},
           {"core", "\"core/walk.h\"", true},
           {"platform", "\"core/walk.h\"", false},
           {"core", "\"output/all_file_list.h\"", false},
           {"output", "\"copy/copy_tools.h\"", false},
           {"copy", "\"output/all_file_list.h\"", true},
           {"settings", "\"output/html_page.h\"", false},
           {"cli", "\"ui/tab_form.h\"", false},
           {"ui", "\"cli/cli_command.h\"", false},
           {"ui", "\"settings/settings.h\"", true},
           {"core", "<QString>", true},
           {"core", "<QtGui/QImage>", false},
           {"output", "<QWidget>", false},
           {"ui", "<QWidget>", true},
           {"cli", "\"support/temp_tree.h\"", true},
       }) {
    EXPECT_EQ(Check(c.from, c.include).empty(), c.allowed) << c.from << " " << c.include;
  }
}

TEST(Layering, EveryIncludeOfTheTreeRunsDownTheLayers) {
  static const std::regex include_line(R"(^\s*#\s*include\s*([<"][^>"]+[>"]))");
  std::size_t files = 0;
  std::vector<std::string> wrong;
  for (const auto& [layer, rank] : Ranks()) {
    fs::path folder = fs::path(VELMORA_SOURCE_DIR) / layer;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      std::string ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".in")) continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch m;
        if (!std::regex_search(line, m, include_line)) continue;
        if (std::string verdict = Check(layer, m[1]); !verdict.empty())
          wrong.push_back(entry.path().string() + ":" + std::to_string(number) + ": " +
                          std::string(m[1]) + " (" + verdict + ")");
      }
    }
  }
  EXPECT_GT(files, 50u) << "the source tree was found";
  std::string report;
  for (const std::string& w : wrong) report += w + "\n";
  EXPECT_TRUE(wrong.empty()) << report;
}

}  // namespace
}  // namespace velmora
