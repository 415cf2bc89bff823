#pragma once
// The reading side of a folder walk: opens and reads the folders of a tree
// in the walk's depth-first order and hands each over when the walk enters
// it. The walk (one thread, the session's owner) takes the folders one by
// one; with more than one thread, reader threads read the folders that come
// next in that order while the walk works on the current one, together with
// the facts of their files, and the walk takes each in exactly the order it
// would have read it. Nothing the walk shows depends on the number of
// threads.
//
// Every folder is opened by its name from its open parent, never through a
// link, and must be the folder the parent's read found (device and inode),
// else it is not entered and its error tells so. Only the start folder is
// opened by its path. The tree's folders are held in nodes that carry their
// own state (parent, name, depth, device and inode, open descriptor); a
// descriptor stays open while the folder's subfolders are still to be
// opened or the walk still reads its files, and never more than a fixed
// number at a time: beyond it the shallowest unused folder is closed and
// opened again from its parent by name, checked the same way, when it is
// needed again. Cancel (Stop) ends all opening of folders before it returns.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/folder_view.h"
#include "core/spinning_mutex.h"
#include "platform/file_system.h"
#include "platform/sys_error.h"

namespace velmora {

class WalkReader {
 public:
  struct Options {
    unsigned threads = 1;  // 1: the walk's own thread reads each folder
    // More reader threads may be started, up to this many in all, while the
    // file system keeps the readers waiting (a share over the network, a
    // disk whose cache is cold): then more folders are asked at once.
    unsigned max_threads = 0;
    std::size_t ahead_folders = 16;
    std::size_t ahead_bytes = std::size_t{8} << 20;
    std::size_t descriptor_budget = 64;
    FolderView::Excludes excludes;
    bool one_file_system = false;
    // The reader threads read the facts of the files matching this pattern,
    // unless the walk reads no facts.
    Pattern pattern;
    bool read_facts = true;
  };

  struct Node;
  using NodePtr = std::shared_ptr<Node>;

  // One folder of the tree. What the walk reads of it is fixed once the
  // walk has taken it.
  struct Node : std::enable_shared_from_this<Node> {
    NodePtr parent;  // null for the start folder
    std::string name;
    std::size_t depth = 0;
    std::size_t index = 0;  // among its parent's subfolders to enter
    // Its place in the walk's order while it is to be read: the index among
    // its parent's subfolders of each folder from the start down to it, four
    // bytes each, most significant first (a folder before all below it).
    std::string place;
    HeldFolder folder;  // path, device and inode (as the parent's read found them)
    // The read: error, or the listing and the subfolders to enter, in order.
    SysError error;
    FolderView::ListingPtr listing;
    // Owned by the reader until the walk takes them.
    std::vector<std::weak_ptr<Node>> children;

    // Changed under the reader's lock; the walk reads it without the lock
    // (a folder once done is fixed), and waits on it for a folder being read.
    enum State : int { kPending, kReading, kDone };
    std::atomic<int> state{kPending};
    std::atomic<bool> awaited{false};
    // Kept by the reader under its lock.
    int pins = 0;  // users of the descriptor right now
    bool files_done = false;
    std::size_t unopened_children = 0;
    std::list<NodePtr>::iterator order_at;
    bool in_order = false;
    std::size_t open_at = 0;  // its place in open_ while open
  };

  WalkReader(FileSystem& fs, Options options);
  ~WalkReader();
  WalkReader(const WalkReader&) = delete;
  WalkReader& operator=(const WalkReader&) = delete;

  // The start folder, read.
  NodePtr TakeStart(const std::string& path);
  // The k-th subfolder of parent to enter, read (waits for a reader thread
  // that is reading it, or reads it now).
  NodePtr Take(const NodePtr& parent, std::size_t k);
  // The walk has read what it needs of node's files.
  void FilesDone(const NodePtr& node);
  // The facts of name in node, read from its open folder (opened again if
  // it was closed meanwhile).
  SysError Stat(const NodePtr& node, const std::string& name, FileStat& stat);
  // The walk is done with node (and its listing, once the view lets it go):
  // it is freed on a reader thread, off the walk's own.
  void Retire(NodePtr node);
  // Stops all reading ahead: once it returns, no folder is opened any more.
  void Stop();

 private:
  using Lock = std::unique_lock<SpinningMutex>;

  void Work();
  NodePtr ClaimNext();
  // Who reads a folder: the walk the folder it enters (which a Stop does not
  // prevent: the folder whose yield saw the Cancel is still entered), the
  // walk a folder ahead while the one it enters is still being read, or a
  // reader thread.
  enum class ReadBy { kWalk, kWalkAhead, kReader };
  // Reads a claimed node; entered and left with the lock held, which is let
  // go around the file system's calls.
  void Read(const NodePtr& node, ReadBy by, Lock& lock);
  SysError EnsureOpen(Node& node);
  void Register(Node& node);
  void MaybeClose(Node& node);
  void Close(Node& node);
  void KeepWithinBudget();
  // Wakes one reader thread waiting for work, if any.
  void WakeReader();
  // Frees the folders the walk has handed back; called with the lock held,
  // which is let go while they are freed.
  void FreeRetired(Lock& lock);
  // Takes a retired node out of the walk's order and lets go of its listing
  // (freed once the view lets it go too); called with the lock held.
  void Release(Node& node);

  FileSystem& fs_;
  const Options options_;
  // With reader threads, they match each folder's files with the pattern
  // (and sort them), and read their facts where the walk reads facts.
  const bool match_ahead_;
  const bool read_ahead_facts_;
  // The walk reads no facts through the reader once a folder is read.
  const bool files_done_when_read_;
  FolderId start_id_;  // set before any reader thread starts

  mutable SpinningMutex mutex_;
  // Bumped whenever a reader thread may find work (or on stop); idle reader
  // threads wait on it.
  std::atomic<std::uint32_t> work_epoch_{0};
  std::atomic<std::size_t> idle_{0};  // reader threads waiting for work
  bool stopped_ = false;
  // Folders being opened right now, which Stop waits for.
  std::atomic<int> opening_{0};
  std::atomic<bool> stopping_{false};
  // The folders not yet taken, in the walk's order; the first is the next
  // the walk takes.
  std::list<NodePtr> order_;
  // The folders nobody reads yet (owned by order_), in the walk's order: by
  // their place keys, compared as bytes.
  struct WalkOrder {
    bool operator()(const Node* a, const Node* b) const { return a->place < b->place; }
  };
  using Pending = std::set<Node*, WalkOrder>;
  Pending pending_;
  // Folders being read or read and not yet taken (the walk lowers it
  // without the lock), and the bytes of every listing the reader holds:
  // read ahead, taken by the walk, or retired and waiting to be freed.
  std::atomic<std::size_t> ahead_{0};
  std::atomic<std::size_t> bytes_held_{0};
  // Folders the walk is done with, handed over in batches; the walk's own
  // batch (and its listings' bytes) is only touched by the walk.
  std::vector<NodePtr> retiring_;
  std::size_t retiring_bytes_ = 0;
  std::vector<NodePtr> retired_;
  std::size_t freed_since_trim_ = 0;  // listings' bytes freed by the readers
  // Claimed ahead and being read; of all folders read, how many and their
  // listings' bytes.
  std::size_t reading_ = 0;
  std::size_t folders_read_ = 0;
  std::size_t bytes_read_ = 0;
  std::vector<NodePtr> open_;  // the nodes whose descriptor is open
  // Descriptors closed under the lock, closed for real once it is let go.
  std::vector<UniqueFd> closing_;
  // Started by the walk and, while reads wait, by the readers themselves.
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
  std::atomic<unsigned> readers_{0};
  // Of the reads sampled since the last look: how many, and how many mostly
  // waited for the file system rather than ran.
  unsigned sampled_ = 0;
  unsigned waited_ = 0;
  void StartReaders(unsigned count);
};

// The number of descriptors a walk may hold open, from the process's limit.
std::size_t WalkDescriptorBudget();

// The processors this process may run on: those of its affinity mask (which
// taskset and cgroup cpusets set), fewer where its cgroup's processor time
// quota allows less; at least 1.
unsigned UsableCores();

}  // namespace velmora
