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
// opened by its path. Cancel (Stop) ends all opening of folders before it
// returns; a Cancel also ends the file system's requests that wait (a share
// whose server stopped answering), and a folder whose read was ended so is
// done with ECANCELED.
//
// With while_waiting set (the window), the walk's thread asks the file
// system for no folder, the start folder neither: a folder the walk needs
// that nobody reads yet goes to the next free reader (with one thread, a
// reader that reads each folder only when the walk enters it), and while
// the walk waits for it, while_waiting is called every kWaitYield. Only the
// folder whose yield saw a Cancel is still read by the walk itself.
//
// Three parts, under one lock (WalkMutex), each with one job:
//   WalkQueue            the walk's order, what is read next and how far
//                        ahead, and the freeing of what the walk handed back
//   WalkDescriptorCache  the open descriptors, within a budget
//   WalkReaderPool       the reader threads, their growth and their sleep
// This class reads a folder and hands it over, moving it through them.
//
// A folder's states (WalkNode::state), and who holds it:
//
//   found by its parent's read: owned by the queue, in the walk's order
//     |
//     v
//   pending ---- claimed: by a reader or by the walk reading ahead
//     |  ^       (WalkQueue::ClaimNext), or by the walk that enters it
//     |  |       (Take)
//     |  +------ a Stop came before it was opened: pending again, left to
//     v          the walk should it come
//   reading ---- its parent pinned open; opened from it by name and
//     |          checked; read, listed, matched, its facts read (with
//     |          readers); its subfolders found, placed right after it
//     v
//   done ------- fixed: the walk takes it without the lock (Take) and
//     |          enters it
//     v
//   retired ---- handed back (Retire), in batches; its listing freed on a
//                reader thread (or by the walk where none is idle)
//
// Its descriptor meanwhile (WalkDescriptorCache):
//
//               its read opens it                pinned
//   closed ----------------------------> idle -----------> busy
//     ^ ^                               (LRU) <----------- (pinned, or
//     | |                                 |      unpinned   the start)
//     | +-- beyond the budget, the least -+
//     |     recently used first           |
//     +---- nothing keeps it open: its ---+
//           files read, its subfolders opened
//   A folder closed for the budget and pinned again is opened anew from
//   the nearest open folder above, straight to busy.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "core/folder_view.h"
#include "core/walk_descriptor_cache.h"
#include "core/walk_node.h"
#include "core/walk_queue.h"
#include "core/walk_reader_pool.h"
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
    // The read-ahead's bounds, as the session's walk settings give them:
    // folders read and not yet entered, and about so many bytes of their
    // listings (0: nothing is read ahead).
    std::size_t ahead_folders = 0;
    std::size_t ahead_bytes = 0;
    std::size_t descriptor_budget = 64;
    FolderView::Excludes excludes;
    bool one_file_system = false;
    // The reader threads read the facts of the files matching this pattern,
    // unless the walk reads no facts.
    Pattern pattern;
    bool read_facts = true;
    // Called on the walk's thread every kWaitYield while it waits for a
    // folder being read; set, the walk reads no folder itself (one reader
    // thread at least is started) but after a Cancel that came first.
    std::function<void()> while_waiting;
  };
  static constexpr std::chrono::milliseconds kWaitYield{25};

  using Node = WalkNode;
  using NodePtr = WalkNodePtr;

  WalkReader(FileSystem& fs, Options options);
  ~WalkReader();
  WalkReader(const WalkReader&) = delete;
  WalkReader& operator=(const WalkReader&) = delete;

  // The start folder, read (null as Take's).
  NodePtr TakeStart(const std::string& path);
  // The k-th subfolder of parent to enter, read (waits for a reader thread
  // that is reading it, or reads it now). Null, with while_waiting set, when
  // a Cancel came while it waited and nobody had begun to read it: it is
  // not entered.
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
  // Stop, having first ended the file system's requests that wait: each
  // folder whose read waited then fails with ECANCELED, asking nothing
  // more. Called by the walk's Cancel hook.
  void Cancel();

 private:
  using Lock = WalkLock;
  // Who reads a folder: the walk the folder it enters (which a Stop does not
  // prevent: the folder whose yield saw the Cancel is still entered), the
  // walk a folder ahead while the one it enters is still being read, or a
  // reader thread.
  enum class ReadBy { kWalk, kWalkAhead, kReader };
  // What one read brought in, before the lock is taken again.
  struct Fetched {
    WalkQueue::Subfolders subfolders;
    std::list<NodePtr> open_entry;  // the folder opened, for the cache
    bool sampled = false;
    bool waited = false;
  };

  // A reader thread's loop.
  void Work();
  // The folder a reader reads next: the one the walk waits for, else the
  // next within the read-ahead's bounds; null for none.
  NodePtr ClaimForReader();
  // With while_waiting: the walk waits until a reader has read node (false
  // when the reading stopped before anybody began it), the lock held on
  // entry and return.
  bool AwaitReader(const NodePtr& node, Lock& lock);
  // The walk waits for node (pending or being read), without the lock, for
  // at most kWaitYield, and calls while_waiting if it is not done by then.
  void AwaitYielding(WalkNode& node);
  // Wakes the walk that waits for node.
  void NotifyAwaited(WalkNode& node);
  // After a Cancel, waits until done(), ending every kWaitYield the
  // requests begun meanwhile: a reader that claimed a folder before the
  // Stop may ask for it only after the waits were ended.
  void AbandonUntil(const std::function<bool()>& done);
  // With nothing to claim: claims once more as an idle reader, else sleeps
  // until woken (or returns at once on stop); null when it claimed nothing.
  NodePtr ClaimOrSleep(Lock& lock);
  void StartReaders(unsigned count);
  // Reads a claimed node; entered and left with the lock held, which is let
  // go around the file system's calls.
  void Read(const NodePtr& node, ReadBy by, Lock& lock);
  // The read's calls of the file system, without the lock.
  Fetched Fetch(const NodePtr& node, ReadBy by, SysError error);
  SysError Open(Node& node, SysError error);
  // False when a Cancel ended a request for the facts (ECANCELED).
  bool List(const NodePtr& node, std::vector<FolderEntry>& entries, WaitSample* waits,
            WalkQueue::Subfolders& found);
  bool ReadFacts(Node& node, FolderView::Listing& listing, WaitSample* waits);
  // Hands the read over to the queue, the cache and the pool, under the lock.
  void Finish(const NodePtr& node, ReadBy by, Fetched& read, Lock& lock);

  FileSystem& fs_;
  const Options options_;
  // With reader threads, they match each folder's files with the pattern
  // (and sort them), and read their facts where the walk reads facts.
  const bool match_ahead_;
  const bool read_ahead_facts_;
  // The walk reads no facts through the reader once a folder is read.
  const bool files_done_when_read_;
  FolderId start_id_;  // set by the start folder's read, before any other is read

  mutable WalkMutex mutex_;
  bool stopped_ = false;
  bool cancelled_ = false;            // the walk's own thread's
  std::atomic<unsigned> working_{0};  // reader threads in Work
  // With while_waiting: the folder the walk waits for that nobody reads
  // yet (under the lock), and what the walk waits on, by the clock.
  const bool walk_reads_none_;
  NodePtr wanted_;
  std::mutex awaited_mutex_;
  std::condition_variable awaited_read_;
  WalkQueue queue_;
  WalkDescriptorCache cache_;
  WalkReaderPool pool_;
};

}  // namespace velmora
