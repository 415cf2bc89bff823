#include "core/walk_descriptor_cache.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace velmora {

std::size_t WalkDescriptorBudget() {
  rlimit limit{};
  rlim_t soft = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  // A quarter of what the process may open, leaving the rest to the
  // writers, the office and the window; within 16 and 256.
  if (soft == RLIM_INFINITY || soft > 1024) soft = 1024;
  return std::clamp<std::size_t>(static_cast<std::size_t>(soft) / 4, 16, 256);
}

void WalkDescriptorCache::Add(std::list<WalkNodePtr>& entry) { Hold(*entry.front(), entry); }

void WalkDescriptorCache::Hold(WalkNode& node, std::list<WalkNodePtr>& from) {
  node.idle = node.pins == 0 && node.parent;
  std::list<WalkNodePtr>& to = node.idle ? idle_ : busy_;
  to.splice(to.end(), from, from.begin());
  node.open_at = std::prev(to.end());
}

void WalkDescriptorCache::Sort(WalkNode& node) {
  if (!node.folder.open) return;
  bool idle = node.pins == 0 && node.parent;
  if (idle == node.idle) return;
  std::list<WalkNodePtr>& from = node.idle ? idle_ : busy_;
  std::list<WalkNodePtr>& to = idle ? idle_ : busy_;
  // Last used now: the end of the idle list.
  to.splice(to.end(), from, node.open_at);
  node.idle = idle;
}

SysError WalkDescriptorCache::Pin(WalkNode& node) {
  ++node.pins;
  if (!node.folder.open) return Reopen(node);
  Sort(node);
  return SysError::Ok();
}

void WalkDescriptorCache::Unpin(WalkNode& node) {
  --node.pins;
  Sort(node);
  MaybeClose(node);
}

SysError WalkDescriptorCache::Reopen(WalkNode& node) {
  // At most two of the chain are pinned at once, so that the budget holds
  // also for a deep chain.
  std::vector<WalkNode*> chain;
  for (WalkNode* at = &node; at != nullptr && !at->folder.open; at = at->parent.get())
    chain.push_back(at);
  WalkNode* above = chain.back()->parent.get();
  if (above == nullptr) return SysError::Of(EBADF, node.folder.path);
  ++above->pins;
  Sort(*above);
  SysError error;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    WalkNode& next = **it;
    HeldFolder opened;
    error = fs_.OpenHeldSubfolder(above->folder, next.name, next.folder.id, opened);
    if (!error) {
      next.Adopt(opened);
      ++next.pins;
      std::list<WalkNodePtr> entry = Entry(next);
      Hold(next, entry);
    }
    Unpin(*above);
    if (error) break;
    above = &next;
    KeepWithinBudget();
  }
  // node keeps the caller's pin alone.
  if (!error) Unpin(*above);
  return error;
}

void WalkDescriptorCache::MaybeClose(WalkNode& node) {
  if (node.parent && node.folder.open && node.pins == 0 && node.files_done &&
      node.unopened_children == 0) {
    Close(node);
  }
}

void WalkDescriptorCache::KeepWithinBudget() {
  while (open() > budget_ && !idle_.empty()) Close(*idle_.front());
}

void WalkDescriptorCache::Close(WalkNode& node) {
  // Closed for real once the lock is let go; a few at most, so that a long
  // chain of folders opened again stays within the budget.
  constexpr std::size_t kDeferredCloses = 8;
  if (closed_.size() < kDeferredCloses) closed_.push_back(std::move(node.folder.fd));
  node.folder.Close();
  std::list<WalkNodePtr>& from = node.idle ? idle_ : busy_;
  from.erase(node.open_at);  // may free node
}

void WalkDescriptorCache::CloseAll() {
  while (!idle_.empty()) Close(*idle_.back());
  while (!busy_.empty()) Close(*busy_.back());
}

}  // namespace velmora
