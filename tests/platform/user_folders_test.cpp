#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace velmora {
namespace {

TEST(FolderOfPath, Table) {
  struct Case {
    const char* path;
    const char* folder;
  };
  for (const Case& c : std::vector<Case>{
           {"/a/b/c.txt", "/a/b"},
           {"/a/b/", "/a/b"},
           {"/c.txt", "/"},  // a name in the root lies in "/", not in ""
           {"/", "/"},
           {"a/b", "a"},
           {"c.txt", "."},
           {"", "."},
       }) {
    EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
  }
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(XdgProgramFolder, AbsoluteValueElseBelowHome) {
  ScopedEnv home("HOME", "/home/u");
  struct Case {
    const char* data;
    const char* config;
    const char* data_folder;
    const char* config_folder;
  };
  for (const Case& c : std::vector<Case>{
           {"/x/data", "/x/config", "/x/data/Velmora", "/x/config/Velmora"},
           {nullptr, nullptr, "/home/u/.local/share/Velmora", "/home/u/.config/Velmora"},
           {"", "", "/home/u/.local/share/Velmora", "/home/u/.config/Velmora"},
           {"relative", "rel", "/home/u/.local/share/Velmora", "/home/u/.config/Velmora"},
       }) {
    ScopedEnv data("XDG_DATA_HOME", c.data);
    ScopedEnv config("XDG_CONFIG_HOME", c.config);
    EXPECT_EQ(DataFolder(), c.data_folder);
    EXPECT_EQ(ConfigFolder(), c.config_folder);
  }
}

}  // namespace
}  // namespace velmora
