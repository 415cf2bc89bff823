#pragma once
// Splits a folder path into its components to name a group of the tree page
// or a sheet. The split keeps its table between calls, as the window keeps
// one module of it: entries beyond the count keep what earlier splits left.
#include <string>
#include <vector>

namespace velmora {

class FolderPathSplit {
 public:
  // Fills FolderParts (from 1) and FolderPartCount. The root "/" gives the
  // one part "/"; an empty path gives the one part "".
  void SplitFolderPath(const std::string& path);
  // FolderParts at FolderPartCount: the last folder name of the split path.
  const std::string& LastFolderName() const;

  int FolderPartCount = 0;
  std::vector<std::string> FolderParts{std::string()};  // entry 0 unused
};

// SplitFolderPath followed by LastFolderName, on a fresh table.
std::string LastFolderNameOf(const std::string& path);

}  // namespace velmora
