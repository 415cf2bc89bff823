/*
 * Keeps the collected names in parallel vectors, where each name holds the index of a folder text
 * that its run shares.
 */
#include "core/collection_lists.h"

namespace velmora {

void CollectionLists::Clear() {
  names_.clear();
  folder_of_.clear();
  folders_.clear();
}

void CollectionLists::Add(std::string_view name, const std::string& folder) {
  // Only the last folder is compared, so one returned to later is stored again.
  if (folders_.empty() || folders_.back() != folder) folders_.push_back(folder);
  names_.emplace_back(name);
  folder_of_.push_back(static_cast<std::uint32_t>(folders_.size() - 1));
}

const std::string& CollectionLists::List3(std::size_t k) const {
  return k < folder_of_.size() ? folders_[folder_of_[k]] : empty_;
}

}  // namespace velmora
