#pragma once
// One folder of a walk's tree as the walk reader holds it: what its parent's
// read found (name, path, device and inode), what its own read found, and
// the state each part of the reader keeps of it. Its states are drawn in
// core/walk_reader.h.
#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/folder_view.h"
#include "platform/file_system.h"
#include "platform/sys_error.h"

namespace velmora {

struct WalkNode;
using WalkNodePtr = std::shared_ptr<WalkNode>;

struct WalkNode : std::enable_shared_from_this<WalkNode> {
  WalkNodePtr parent;  // null for the start folder
  std::string name;
  HeldFolder folder;  // path, device and inode (as the parent's read found them)
  // The read: error, or the listing and the subfolders to enter, in order.
  // Fixed once the walk has taken it.
  SysError error;
  FolderView::ListingPtr listing;
  // Owned by the queue until the walk takes them.
  std::vector<std::weak_ptr<WalkNode>> children;

  // Changed under the reader's lock; the walk reads it without the lock
  // (a folder once done is fixed), and waits on it for a folder being read.
  enum State : int { kPending, kReading, kDone };
  std::atomic<int> state{kPending};
  std::atomic<bool> awaited{false};

  // Kept by the queue (WalkQueue), under the reader's lock. Its place in
  // the walk's order while it is to be read: the index among its parent's
  // subfolders of each folder from the start down to it, four bytes each,
  // most significant first (a folder before all below it).
  std::string place;
  std::list<WalkNodePtr>::iterator order_at;
  bool in_order = false;

  // Kept by the descriptor cache (WalkDescriptorCache), under the reader's
  // lock: what keeps its descriptor open, and where the cache holds it.
  int pins = 0;  // users of the descriptor right now
  bool files_done = false;
  std::size_t unopened_children = 0;
  std::list<WalkNodePtr>::iterator open_at;
  bool idle = false;  // open_at is in the cache's idle list, else in its busy list

  // Takes over the descriptor of its folder opened anew. Its path stays as
  // it is: the walk may be reading it on its own thread meanwhile.
  void Adopt(HeldFolder& opened) {
    folder.fd = std::move(opened.fd);
    folder.id = opened.id;
    folder.open = opened.open;
    folder.unread = opened.unread;
    folder.searchable = opened.searchable;
  }
};

}  // namespace velmora
