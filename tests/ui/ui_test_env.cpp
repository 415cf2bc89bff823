#include "ui_test_env.h"

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>

#include "support/temp_tree.h"

namespace velmora::testing {
namespace {

std::string& Home() {
  static std::string home;
  return home;
}

std::string& Root() {
  static std::string root;
  return root;
}

void SetDefault(const char* name, const char* value) { setenv(name, value, 0); }

void Set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

}  // namespace

void PrepareUiTestEnvironment() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-ui-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  Root() = pattern;
  Home() = pattern + "/home";
  for (const char* sub : {"/home", "/config", "/data", "/cache", "/runtime"})
    mkdir((pattern + sub).c_str(), 0700);
  Set("HOME", Home());
  Set("XDG_CONFIG_HOME", pattern + "/config");
  Set("XDG_DATA_HOME", pattern + "/data");
  Set("XDG_CACHE_HOME", pattern + "/cache");
  Set("XDG_RUNTIME_DIR", pattern + "/runtime");
  SetDefault("QT_QPA_PLATFORM", "offscreen");
  SetDefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  SetDefault("QT_LOGGING_RULES", "qt.webenginecontext.info=false");
  // Also when run outside ctest: an unexpected modal dialog must not hang.
  SetDefault("QTEST_FUNCTION_TIMEOUT", "120000");
  std::atexit([] { RemoveTree(Root()); });
}

const std::string& TestHome() { return Home(); }

}  // namespace velmora::testing
