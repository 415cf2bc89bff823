#pragma once
// The real file system reached by paths alone: every folder read and every
// file looked up by its whole path, no folder held open. Tests derive from
// it to count calls or to compare with the held walk.
#include "platform/file_system.h"

namespace velmora::testing {

class PathFileSystem : public FileSystem {
 public:
  int ReadFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    return RealFileSystem().ReadFolder(path, entries);
  }
  int StatFile(const std::string& path, FileStat& stat) override {
    return RealFileSystem().StatFile(path, stat);
  }
  bool IsRealFolder(const std::string& path) override {
    return RealFileSystem().IsRealFolder(path);
  }
  int MakeFolder(const std::string& path) override { return RealFileSystem().MakeFolder(path); }
  bool FolderHoldsData(const std::string& path) override {
    return RealFileSystem().FolderHoldsData(path);
  }
};

}  // namespace velmora::testing
