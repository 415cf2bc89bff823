#pragma once
// The open descriptors of a walk's folders, never more than a budget at a
// time. A folder's descriptor stays open while it is pinned (a reader opens
// a subfolder from it or reads a file's facts through it), while subfolders
// of it are still to be opened, or while the walk still reads its files;
// then it is closed. Beyond the budget the folder used least recently among
// those open and unpinned is closed first: the walk goes depth first, so
// that is the shallowest, the one the walk comes back to last. A folder
// closed for the budget is opened again from the nearest open folder above,
// one level at a time, each by its name and checked to be the same folder
// (device and inode). The start folder is never closed for the budget.
//
// Not locked itself: every call is made under the walk reader's lock.
#include <cstddef>
#include <list>
#include <vector>

#include "core/walk_node.h"
#include "platform/file_system.h"
#include "platform/sys_error.h"

namespace velmora {

class WalkDescriptorCache {
 public:
  WalkDescriptorCache(FileSystem& fs, std::size_t budget) : fs_(fs), budget_(budget) {}

  // A list of one folder just opened by its read, made before the lock is
  // taken so that Add allocates nothing.
  static std::list<WalkNodePtr> Entry(WalkNode& node) { return {node.shared_from_this()}; }
  // Holds the open folder of entry (from Entry) as the one used last.
  void Add(std::list<WalkNodePtr>& entry);

  // Pins node's descriptor, opening it again if it was closed for the
  // budget; on an error it stays pinned (and closed) all the same.
  SysError Pin(WalkNode& node);
  // Lets go of a pin; the folder is closed once nothing keeps it open.
  void Unpin(WalkNode& node);
  // Closes node's descriptor if nothing keeps it open any more.
  void MaybeClose(WalkNode& node);
  // Closes idle folders, least recently used first, while more than the
  // budget are open.
  void KeepWithinBudget();

  // Descriptors closed under the lock, to be closed for real once it is let
  // go (a few at most: the rest are closed at once).
  std::vector<UniqueFd> TakeClosed() {
    std::vector<UniqueFd> closed;
    closed.swap(closed_);
    return closed;
  }
  void CloseAll();
  std::size_t open() const { return busy_.size() + idle_.size(); }

 private:
  void Hold(WalkNode& node, std::list<WalkNodePtr>& from);
  // Moves an open node to the list its pins say.
  void Sort(WalkNode& node);
  void Close(WalkNode& node);
  SysError Reopen(WalkNode& node);

  FileSystem& fs_;
  const std::size_t budget_;
  // The open folders: those pinned and the start folder, and the others in
  // the order they were last used, the least recently used first.
  std::list<WalkNodePtr> busy_;
  std::list<WalkNodePtr> idle_;
  std::vector<UniqueFd> closed_;
};

// The number of descriptors a walk may hold open, from the process's limit.
std::size_t WalkDescriptorBudget();

}  // namespace velmora
