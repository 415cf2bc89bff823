/*
 * Makes a folder with mkdtemp and removes it with its contents in the destructor.
 */
#include "cli/temp_folder.h"

#include <stdlib.h>

#include <filesystem>

namespace velmora {

TempFolder::TempFolder(const std::string& prefix) {
  // An unset, empty or relative TMPDIR gives way to /tmp.
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace velmora
