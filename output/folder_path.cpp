/*
 * Cuts a path at its slashes into a numbered table and reads the last component back through the
 * count.
 */
#include "output/folder_path.h"

namespace velmora {

void FolderPathSplit::SplitFolderPath(const std::string& path) {
  auto set = [this](std::size_t i, std::string text) {
    if (FolderParts.size() <= i) FolderParts.resize(i + 1);
    FolderParts[i] = std::move(text);
  };
  if (path == "/") {
    set(1, "/");  // the root names itself, as a drive's root gives its letter
    FolderPartCount = 1;
    return;
  }
  if (path.empty()) {
    set(1, "");
    FolderPartCount = 1;
    return;
  }
  // Text before a leading slash counts as part 1, so "/a/b" gives "", "a", "b" and a count of 3.
  std::size_t i = 1;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) break;
    set(i++, path.substr(start, slash - start));
    start = slash + 1;
  }
  if (start < path.size()) {
    set(i, path.substr(start));
    FolderPartCount = static_cast<int>(i);
  } else {
    FolderPartCount = 1;
  }
}

// Before any split this gives the empty entry 0; the next split may overwrite or move the string
// referred to.
const std::string& FolderPathSplit::LastFolderName() const {
  return FolderParts[static_cast<std::size_t>(FolderPartCount)];
}

std::string LastFolderNameOf(const std::string& path) {
  FolderPathSplit split;
  split.SplitFolderPath(path);
  return split.LastFolderName();
}

}  // namespace velmora
