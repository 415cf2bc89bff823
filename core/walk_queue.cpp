#include "core/walk_queue.h"

#include <malloc.h>

#include <cstdint>
#include <iterator>

namespace velmora {

namespace {

// The walk hands back its folders in batches of this many at the most.
constexpr std::size_t kRetireBatch = 64;

}  // namespace

void WalkQueue::Found(const WalkNode& parent, WalkNodePtr child, Subfolders& found) const {
  if (ordered_) {
    auto index = static_cast<std::uint32_t>(found.nodes.size());
    child->place.reserve(parent.place.size() + 4);
    child->place.append(parent.place);
    for (int shift = 24; shift >= 0; shift -= 8)
      child->place.push_back(static_cast<char>((index >> shift) & 0xFF));
    found.to_read.insert(child.get());
  }
  // The walk changes parent's place in order_ only once it is done.
  if (parent.in_order) {
    child->order_at = found.in_order.insert(found.in_order.end(), child);
    child->in_order = true;
  }
  found.nodes.push_back(std::move(child));
}

void WalkQueue::AddStart(const WalkNodePtr& node) {
  node->order_at = order_.insert(order_.end(), node);
  node->in_order = true;
  node->state.store(WalkNode::kReading, std::memory_order_relaxed);
}

void WalkQueue::TakeStart(WalkNode& node) {
  order_.erase(node.order_at);
  node.in_order = false;
}

WalkNodePtr WalkQueue::ClaimNext() {
  // Room is kept for the folders being read, of the size read so far on
  // average, so that what the readers bring in stays within the bound.
  std::size_t average = folders_read_ == 0 ? 0 : bytes_read_ / folders_read_;
  if (pending_.empty() || ahead_ >= bounds_.folders ||
      bytes_held_ + (reading_ + 1) * average >= bounds_.bytes) {
    return nullptr;
  }
  WalkNode* next = *pending_.begin();
  pending_.erase(pending_.begin());
  next->state.store(WalkNode::kReading, std::memory_order_relaxed);
  ++ahead_;
  ++reading_;
  return next->shared_from_this();
}

void WalkQueue::ClaimForWalk(WalkNode& node) {
  node.state.store(WalkNode::kReading, std::memory_order_relaxed);
  pending_.erase(&node);
  ++ahead_;
}

void WalkQueue::ClaimAhead(WalkNode& node) {
  pending_.erase(&node);
  node.state.store(WalkNode::kReading, std::memory_order_relaxed);
  ++ahead_;
  ++reading_;
}

void WalkQueue::Unclaim(WalkNode& node) {
  --ahead_;
  --reading_;
  pending_.insert(&node);
  node.state.store(WalkNode::kPending);
  if (node.awaited.load()) node.state.notify_all();
}

void WalkQueue::Read(WalkNode& node, Subfolders& subfolders, bool ahead) {
  node.children.assign(subfolders.nodes.begin(), subfolders.nodes.end());
  // Its subfolders come right after it in the walk's order.
  if (!subfolders.in_order.empty()) order_.splice(std::next(node.order_at), subfolders.in_order);
  pending_.merge(subfolders.to_read);
  if (node.listing) {
    bytes_held_ += node.listing->bytes;
    bytes_read_ += node.listing->bytes;
  }
  ++folders_read_;
  if (ahead) --reading_;
}

void WalkQueue::Release(WalkNode& node) {
  if (node.in_order) {
    order_.erase(node.order_at);
    node.in_order = false;
  }
  if (node.listing) {
    bytes_held_ -= node.listing->bytes;
    node.listing.reset();
  }
}

bool WalkQueue::Retire(WalkNodePtr node) {
  // A batch whose listings are large goes at once, so that the walk keeps
  // little that waits to be freed.
  const std::size_t batch_bytes = std::max<std::size_t>(bounds_.bytes / 16, 1);
  if (node->listing) retiring_bytes_ += node->listing->bytes;
  retiring_.push_back(std::move(node));
  return retiring_.size() >= kRetireBatch || retiring_bytes_ >= batch_bytes;
}

std::vector<WalkNodePtr> WalkQueue::HandOver(bool reader_idle) {
  retired_.insert(retired_.end(), std::make_move_iterator(retiring_.begin()),
                  std::make_move_iterator(retiring_.end()));
  retiring_.clear();
  retiring_bytes_ = 0;
  // Readers that are all busy or asleep free nothing: then, once much waits
  // or the listings held reach the read-ahead's bound, the walk frees what
  // waits itself, so that it stays within the bound.
  std::vector<WalkNodePtr> batch;
  if (!reader_idle &&
      (retired_.size() >= 4 * kRetireBatch || bytes_held_.load() >= bounds_.bytes)) {
    batch.swap(retired_);
    for (WalkNodePtr& old : batch) Release(*old);
  }
  return batch;
}

void WalkQueue::FreeRetired(WalkLock& lock) {
  if (retired_.empty()) return;
  std::vector<WalkNodePtr> batch;
  batch.swap(retired_);
  // Released under the lock (the count of bytes held drops at once); the
  // memory itself is freed once the lock is let go.
  std::vector<FolderView::ListingPtr> listings;
  listings.reserve(batch.size());
  std::size_t bytes = 0;
  for (WalkNodePtr& node : batch) {
    if (node->listing) {
      bytes += node->listing->bytes;
      listings.push_back(node->listing);
    }
    Release(*node);
  }
  freed_since_trim_ += bytes;
  bool trim = freed_since_trim_ >= bounds_.bytes / 8;
  if (trim) freed_since_trim_ = 0;
  lock.unlock();
  listings.clear();
  batch.clear();
  // Each reader thread allocates from a heap of its own, which keeps what
  // was freed there for that thread: once much was freed, the free pages of
  // every heap go back to the system, so that the listings held (the
  // read-ahead's bound) are what the process holds.
  if (trim) malloc_trim(0);
  lock.lock();
}

}  // namespace velmora
