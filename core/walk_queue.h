#pragma once
// The walk's order and its read-ahead: every folder found and not yet
// handed back, in the walk's depth-first order; which one a reader takes
// next; how far the read-ahead may go (at most so many folders read and not
// yet taken, and about so many bytes of listings held); and the freeing of
// the folders the walk has handed back, off the walk's own thread.
//
// Not locked itself: every call is made under the walk reader's lock
// (WalkMutex), but those that say otherwise: the subfolders a read finds
// are made by its reader before the lock is taken, the walk gathers what it
// hands back on its own, and the walk reads the counts of the read-ahead
// without the lock.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/spinning_mutex.h"
#include "core/walk_node.h"

namespace velmora {

// The lock of the walk reader, its queue and its descriptor cache.
using WalkMutex = SpinningMutex;
using WalkLock = std::unique_lock<WalkMutex>;

class WalkQueue {
 public:
  struct Bounds {
    std::size_t folders = 1;  // read and not yet taken
    std::size_t bytes = 0;    // of the listings held
  };
  // ordered: reader threads read ahead, by the folders' places in the
  // walk's order (otherwise each folder is read when the walk enters it).
  WalkQueue(Bounds bounds, bool ordered) : bounds_(bounds), ordered_(ordered) {}

  // The folders nobody reads yet, in the walk's order: by their place
  // keys, compared as bytes.
  struct WalkOrder {
    bool operator()(const WalkNode* a, const WalkNode* b) const { return a->place < b->place; }
  };
  using Pending = std::set<WalkNode*, WalkOrder>;
  // A read folder's subfolders, made before the lock is taken so that
  // adding them allocates nothing.
  struct Subfolders {
    std::vector<WalkNodePtr> nodes;  // in order
    std::list<WalkNodePtr> in_order;
    Pending to_read;
  };
  // child (parent, name and folder set) is parent's next subfolder to enter.
  // Called while parent is being read, without the lock.
  void Found(const WalkNode& parent, WalkNodePtr child, Subfolders& found) const;
  // parent's subfolders are all found: its own place is asked no more.
  static void AllFound(WalkNode& parent) { std::string().swap(parent.place); }

  // The start folder, which the walk reads itself.
  void AddStart(const WalkNodePtr& node);
  void TakeStart(WalkNode& node);
  // The next folder in the walk's order that nobody reads yet, within the
  // read-ahead's bounds, claimed for reading ahead; or null.
  WalkNodePtr ClaimNext();
  // node, which nobody reads yet, claimed by the walk that enters it.
  void ClaimForWalk(WalkNode& node);
  // node, which nobody reads yet and the walk waits for, claimed by a
  // reader whatever the read-ahead's bounds.
  void ClaimAhead(WalkNode& node);
  // A folder claimed ahead that is not read after all (the reading stopped
  // first): back to the folders nobody reads.
  void Unclaim(WalkNode& node);
  // node was read (listing set, ahead or by the walk): its subfolders come
  // right after it in the walk's order.
  void Read(WalkNode& node, Subfolders& subfolders, bool ahead);
  // The walk took a folder: the number of folders read and not yet taken.
  std::size_t Taken() { return --ahead_; }

  // Whether more may be read ahead: a folder nobody reads yet, and room
  // for a folder and for more bytes.
  bool HasPending() const { return !pending_.empty(); }
  bool RoomForFolder() const { return ahead_.load() < bounds_.folders; }
  bool RoomForBytes() const { return bytes_held_.load() < bounds_.bytes; }
  // Whether, with ahead folders read and not yet taken, the read-ahead may
  // move on: it does once the walk has taken a batch of what was read (an
  // eighth of the bound), so that the walk wakes a reader at most once a
  // batch.
  bool RoomForBatch(std::size_t ahead) const {
    std::size_t batch = std::max<std::size_t>(1, bounds_.folders / 8);
    return ahead + batch <= bounds_.folders && RoomForBytes();
  }

  // Takes node out of the walk's order and lets go of its listing (freed
  // once the view lets it go too).
  void Release(WalkNode& node);
  // The walk hands back a folder it is done with: gathered into a batch on
  // the walk's own thread (without the lock); true once the batch is full.
  bool Retire(WalkNodePtr node);
  // Hands the walk's batch over to be freed by a reader thread; where none
  // is idle and much waits or the listings held reach the bound, they are
  // released here and returned, to be freed once the lock is let go.
  std::vector<WalkNodePtr> HandOver(bool reader_idle);
  // Frees what was handed over: released under the lock, which is let go
  // while the memory itself is freed.
  void FreeRetired(WalkLock& lock);

 private:
  const Bounds bounds_;
  const bool ordered_;
  // Every folder found and not yet handed back, in the walk's order; its
  // owner until the walk takes it.
  std::list<WalkNodePtr> order_;
  Pending pending_;
  // Folders being read or read and not yet taken (the walk lowers it
  // without the lock), and the bytes of every listing held: read ahead,
  // taken by the walk, or handed back and waiting to be freed.
  std::atomic<std::size_t> ahead_{0};
  std::atomic<std::size_t> bytes_held_{0};
  // Claimed ahead and being read; of all folders read, how many and their
  // listings' bytes.
  std::size_t reading_ = 0;
  std::size_t folders_read_ = 0;
  std::size_t bytes_read_ = 0;
  // The walk's own batch (and its listings' bytes), touched only by the
  // walk; then the batches handed over, and the listings' bytes freed by
  // the readers since the heaps were last trimmed.
  std::vector<WalkNodePtr> retiring_;
  std::size_t retiring_bytes_ = 0;
  std::vector<WalkNodePtr> retired_;
  std::size_t freed_since_trim_ = 0;
};

}  // namespace velmora
