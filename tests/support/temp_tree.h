#pragma once
// A temporary folder for one test, removed with everything in it (also
// folders whose permission bits were taken away) when the test ends.
#include <cstdint>
#include <string>

#include "core/local_time.h"

namespace velmora::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // root + "/" + relative ("" gives the root).
  std::string Path(const std::string& relative) const;

  // Makes the folder and its missing parents.
  std::string MakeFolder(const std::string& relative) const;
  // Makes a file (and its folders) with the bytes and, when given, the
  // modification time.
  std::string MakeFile(const std::string& relative, const std::string& bytes = "",
                       std::int64_t mtime = -1) const;
  std::string MakeFile(const std::string& relative, const std::string& bytes,
                       const FactTime& local_mtime) const;

 private:
  std::string root_;
};

// Seconds since the epoch of a local date and time.
std::int64_t LocalEpoch(const FactTime& t);
std::int64_t LocalEpoch(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);

// Sets a file's modification time.
void SetMtime(const std::string& path, std::int64_t epoch_sec);

// The whole file as bytes.
std::string ReadBytes(const std::string& path);

// The number of file descriptors this process holds open.
int OpenFdCount();

// Removes a tree, making folders writable and searchable first.
void RemoveTree(const std::string& path);

}  // namespace velmora::testing
