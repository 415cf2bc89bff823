#pragma once
// The facts a share folder's read brought (sizes, times, which file each
// is), kept a short while so that the walk's stat of each listed file
// costs no further request. The folder a thread read last stays for that
// thread until it reads another, however many folders other threads read
// meanwhile: a walk's reader reads a folder and then asks for its files'
// facts, and a folder of a million files must not be read again for each
// of them. Beside those, the folders read last by any thread, within a
// bound of folders and of files.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace velmora {

class ShareFactsCache {
 public:
  static constexpr auto kFresh = std::chrono::seconds(5);
  static constexpr std::size_t kMostFolders = 256;
  static constexpr std::size_t kMostFiles = std::size_t{1} << 16;

  ShareFactsCache();

  // Keeps the facts of the folder (its shown path) just read: one for each
  // of its entries, nullopt for what is not a regular file.
  void Keep(const std::string& folder, const std::vector<FolderEntry>& entries,
            std::vector<std::optional<FileStat>> facts);

  // 0 with out, ENOENT (the folder's read had no such name), EINVAL (not a
  // regular file), or -1 when the folder's facts are not kept (or no
  // longer fresh).
  int Find(const std::string& folder, const std::string& name, FileStat& out);

 private:
  struct Folder {
    std::chrono::steady_clock::time_point read;
    std::string path;
    // By name, sorted.
    std::vector<std::pair<std::string, std::optional<FileStat>>> files;
  };
  using FolderPtr = std::shared_ptr<const Folder>;

  static int Lookup(const Folder& folder, const std::string& name, FileStat& out);

  const std::uint64_t id_;  // tells this object's per-thread folders from others'
  std::mutex mutex_;        // guards recent_ and files_
  std::deque<FolderPtr> recent_;
  std::size_t files_ = 0;  // in recent_
};

}  // namespace velmora
