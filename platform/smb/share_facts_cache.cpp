/*
 * Holds the facts of lately read folders in two places: one folder per thread in t_last, which
 * needs no lock, and a queue for all threads, oldest first, under mutex_. Keep builds a sorted
 * folder and puts the same read-only object in both; Find tries the thread's own, then the queue,
 * and Lookup answers by binary search. Shared ownership lets a folder dropped from the queue live
 * on for a thread that still holds it.
 */
#include "platform/smb/share_facts_cache.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace velmora {
namespace {

// The folder this thread read last, and whose object it was.
struct LastRead {
  // Ids start at 1, so 0 matches no cache.
  std::uint64_t owner = 0;
  std::shared_ptr<const void> folder;
};
thread_local LastRead t_last;

// Unlike an object's address, an id is not used again, so a new cache never takes a destroyed
// one's folder in t_last for its own.
std::uint64_t NextId() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

}  // namespace

ShareFactsCache::ShareFactsCache() : id_(NextId()) {}

void ShareFactsCache::Keep(const std::string& path, const std::vector<FolderEntry>& entries,
                           std::vector<std::optional<FileStat>> facts) {
  auto folder = std::make_shared<Folder>();
  folder->read = std::chrono::steady_clock::now();
  folder->path = path;
  folder->files.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size() && i < facts.size(); ++i)
    folder->files.emplace_back(entries[i].name, std::move(facts[i]));
  std::sort(folder->files.begin(), folder->files.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  FolderPtr kept = std::move(folder);
  t_last = {id_, kept};
  std::lock_guard<std::mutex> hold(mutex_);
  // A folder read again replaces its old copy, whose count must leave files_ too.
  std::erase_if(recent_, [&](const FolderPtr& old) {
    if (old->path != path) return false;
    files_ -= old->files.size();
    return true;
  });
  files_ += kept->files.size();
  recent_.push_back(std::move(kept));
  // The newest folder stays, however large.
  while (recent_.size() > 1 && (recent_.size() > kMostFolders || files_ > kMostFiles)) {
    files_ -= recent_.front()->files.size();
    recent_.pop_front();
  }
}

int ShareFactsCache::Lookup(const Folder& folder, const std::string& name, FileStat& out) {
  if (std::chrono::steady_clock::now() - folder.read > kFresh) return -1;
  auto it = std::lower_bound(folder.files.begin(), folder.files.end(), name,
                             [](const auto& file, const std::string& n) { return file.first < n; });
  if (it == folder.files.end() || it->first != name) return ENOENT;
  if (!it->second) return EINVAL;
  out = *it->second;
  return 0;
}

int ShareFactsCache::Find(const std::string& path, const std::string& name, FileStat& out) {
  if (t_last.owner == id_ && t_last.folder) {
    const auto& mine = *static_cast<const Folder*>(t_last.folder.get());
    if (mine.path == path) return Lookup(mine, name, out);
  }
  FolderPtr found;
  {
    // The lock covers only the search: the copied pointer keeps the folder alive for Lookup.
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
      if ((*it)->path == path) {
        found = *it;
        break;
      }
    }
  }
  return found ? Lookup(*found, name, out) : -1;
}

}  // namespace velmora
