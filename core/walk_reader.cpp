#include "core/walk_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "core/paths.h"

namespace velmora {

namespace {

void SpinWhileReading(const WalkNode& node) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kSpin = std::chrono::microseconds(200);
  const auto until = Clock::now() + kSpin;
  for (unsigned i = 1; node.state.load(std::memory_order_acquire) == WalkNode::kReading; ++i) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (i % 64 == 0 && Clock::now() >= until) return;
  }
}

// Waits for the reader that reads node, not holding the lock. The walk's
// thread is what the whole walk waits for: it first spins a little, as a
// folder is mostly read within microseconds, rather than give up its
// processor and wait to get it back.
void AwaitRead(WalkNode& node) {
  SpinWhileReading(node);
  node.awaited.store(true);
  while (node.state.load() == WalkNode::kReading) node.state.wait(WalkNode::kReading);
  node.awaited.store(false);
}

WalkReader::Options Checked(WalkReader::Options options) {
  options.threads = std::max(1u, options.threads);
  // Each reader thread holds at most two folders open beyond the budget
  // (the one it opens and its parent), so threads stay well within it.
  options.descriptor_budget = std::max<std::size_t>(options.descriptor_budget, 8);
  options.threads =
      std::min<unsigned>(options.threads, static_cast<unsigned>(options.descriptor_budget / 4));
  // Readers beyond the read-ahead's folders would find nothing to read.
  options.max_threads = std::clamp<unsigned>(
      options.max_threads, options.threads,
      std::max<unsigned>(
          options.threads,
          static_cast<unsigned>(std::min(options.descriptor_budget / 4, options.ahead_folders))));
  options.ahead_folders = std::max<std::size_t>(options.ahead_folders, 1);
  return options;
}

}  // namespace

WalkReader::WalkReader(FileSystem& fs, Options options)
    : fs_(fs),
      options_(Checked(std::move(options))),
      match_ahead_(options_.threads > 1),
      read_ahead_facts_(match_ahead_ && options_.read_facts),
      files_done_when_read_(read_ahead_facts_ || !options_.read_facts),
      walk_reads_none_(static_cast<bool>(options_.while_waiting)),
      queue_({options_.ahead_folders, options_.ahead_bytes}, options_.threads > 1),
      cache_(fs, options_.descriptor_budget),
      pool_(options_.threads, options_.max_threads) {}

WalkReader::~WalkReader() {
  Stop();
  // Readers still in a request once the Cancel ended the waiting ones.
  if (cancelled_) AbandonUntil([this] { return working_.load() == 0; });
  pool_.JoinAll();
  Lock lock(mutex_);
  cache_.CloseAll();
}

WalkReader::NodePtr WalkReader::TakeStart(const std::string& path) {
  auto node = std::make_shared<Node>();
  node->folder.path = path;
  Lock lock(mutex_);
  queue_.AddStart(node);
  if (walk_reads_none_) {
    // The first reader reads the start folder too (one reader at least,
    // which with one thread reads each folder only when the walk enters it).
    node->state.store(Node::kPending);
    unsigned first = pool_.CountFirst(1);
    lock.unlock();
    StartReaders(first);
    lock.lock();
    // Not read before the Cancel: left to the queue, which owns it.
    if (!AwaitReader(node, lock)) return nullptr;
    queue_.TakeStart(*node);
    queue_.Taken();
    return node;
  }
  Read(node, ReadBy::kWalk, lock);
  queue_.TakeStart(*node);
  unsigned start = !node->children.empty() && !stopped_ ? pool_.CountFirst() : 0;
  lock.unlock();
  if (start > 0) StartReaders(start);
  return node;
}

void WalkReader::StartReaders(unsigned count) {
  pool_.Start(count, [this] { Work(); });
}

WalkReader::NodePtr WalkReader::Take(const NodePtr& parent, std::size_t k) {
  NodePtr node = parent->children[k].lock();
  // A folder read ahead is taken without the lock: once done, nothing of it
  // that the walk reads changes.
  if (node->state.load(std::memory_order_acquire) != Node::kDone) {
    Lock lock(mutex_);
    // A Cancel that came before the walk asked for this folder (at its
    // yield, from a server that answers) leaves it to the walk, as without
    // readers; one that came while the walk waited does not.
    if (walk_reads_none_ && !stopped_ && !AwaitReader(node, lock)) return nullptr;
    while (node->state.load(std::memory_order_acquire) != Node::kDone) {
      if (node->state.load(std::memory_order_relaxed) == Node::kPending) {
        // The next folder in the walk's order, which no reader has begun:
        // read it here.
        queue_.ClaimForWalk(*node);
        Read(node, ReadBy::kWalk, lock);
      } else if (NodePtr next = stopped_ ? nullptr : queue_.ClaimNext()) {
        // Being read, and a later folder nobody has begun lies within the
        // read-ahead's bounds: the walk reads that one rather than wait, so
        // that a reader that is behind never leaves the walk idle.
        Read(next, ReadBy::kWalkAhead, lock);
      } else {
        lock.unlock();
        if (walk_reads_none_)
          AwaitYielding(*node);
        else
          AwaitRead(*node);
        lock.lock();
      }
    }
  }
  std::size_t ahead = queue_.Taken();
  parent->children[k].reset();
  if (pool_.idle() > 0 && queue_.RoomForBatch(ahead)) pool_.WakeOne();
  return node;
}

void WalkReader::Retire(NodePtr node) {
  if (!node) return;
  if (pool_.readers() == 0) {
    // No reader thread to hand it to: freed here and now, as the one-thread
    // walk always did.
    Lock lock(mutex_);
    queue_.Release(*node);
    return;
  }
  if (!queue_.Retire(std::move(node))) return;
  std::vector<NodePtr> freed;
  {
    Lock lock(mutex_);
    freed = queue_.HandOver(pool_.idle() > 0);
  }
  if (freed.empty() && pool_.idle() > 0) pool_.WakeOne();
}

void WalkReader::FilesDone(const NodePtr& node) {
  if (files_done_when_read_) return;  // done when read
  Lock lock(mutex_);
  node->files_done = true;
  cache_.MaybeClose(*node);
}

SysError WalkReader::Stat(const NodePtr& node, const std::string& name, FileStat& stat) {
  Lock lock(mutex_);
  SysError error = cache_.Pin(*node);
  lock.unlock();
  if (!error) error = fs_.StatHeld(node->folder, name, stat);
  lock.lock();
  cache_.Unpin(*node);
  return error;
}

void WalkReader::Stop() {
  {
    Lock lock(mutex_);
    stopped_ = true;
    wanted_.reset();
  }
  pool_.Stop();
}

void WalkReader::Cancel() {
  {
    Lock lock(mutex_);
    stopped_ = true;
    wanted_.reset();
  }
  // Once stopped, so that a reader whose request is ended claims no other
  // folder; and before the Stop waits for the folders being opened, which
  // may be waiting on the server.
  cancelled_ = true;
  fs_.AbandonWaits();
  pool_.StopStarting();
  AbandonUntil([this] { return pool_.opening() == 0; });
  Stop();
}

void WalkReader::AbandonUntil(const std::function<bool()>& done) {
  using Clock = std::chrono::steady_clock;
  auto next = Clock::now() + kWaitYield;
  while (!done()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Clock::now() >= next) {
      fs_.AbandonWaits();
      next = Clock::now() + kWaitYield;
    }
  }
}

bool WalkReader::AwaitReader(const NodePtr& node, Lock& lock) {
  while (node->state.load(std::memory_order_acquire) != Node::kDone) {
    // A folder nobody reads yet goes to the next free reader (never the
    // walk's thread, which a server that stopped answering would hold);
    // once the reading stopped, nobody reads it.
    if (node->state.load(std::memory_order_relaxed) == Node::kPending) {
      if (stopped_) return false;
      if (wanted_ != node) {
        wanted_ = node;
        pool_.WakeOne();
      }
    }
    lock.unlock();
    AwaitYielding(*node);
    lock.lock();
  }
  return true;
}

void WalkReader::AwaitYielding(WalkNode& node) {
  SpinWhileReading(node);
  node.awaited.store(true);
  bool done;
  {
    std::unique_lock<std::mutex> hold(awaited_mutex_);
    done = awaited_read_.wait_for(hold, kWaitYield,
                                  [&node] { return node.state.load() == WalkNode::kDone; });
  }
  node.awaited.store(false);
  if (done) return;
  if (cancelled_) fs_.AbandonWaits();  // a request begun since the Cancel
  options_.while_waiting();
}

void WalkReader::NotifyAwaited(WalkNode& node) {
  node.state.notify_all();
  if (walk_reads_none_) {
    // Taken and let go, so that the walk either saw the state or waits.
    { std::lock_guard<std::mutex> hold(awaited_mutex_); }
    awaited_read_.notify_all();
  }
}

WalkReader::NodePtr WalkReader::ClaimForReader() {
  if (wanted_) {
    NodePtr wanted = std::move(wanted_);
    wanted_.reset();
    if (wanted->state.load(std::memory_order_relaxed) == Node::kPending) {
      queue_.ClaimAhead(*wanted);
      return wanted;
    }
  }
  return queue_.ClaimNext();
}

void WalkReader::Work() {
  struct Working {
    std::atomic<unsigned>& count;
    explicit Working(std::atomic<unsigned>& c) : count(c) { ++count; }
    ~Working() { --count; }
  } working(working_);
  Lock lock(mutex_);
  while (!stopped_) {
    queue_.FreeRetired(lock);
    if (stopped_) break;
    NodePtr node = ClaimForReader();
    if (!node && !(node = ClaimOrSleep(lock))) continue;
    // More room: the next idle reader takes the next folder.
    if (pool_.idle() > 0 && queue_.HasPending() && queue_.RoomForFolder()) pool_.WakeOne();
    Read(node, ReadBy::kReader, lock);
  }
}

WalkReader::NodePtr WalkReader::ClaimOrSleep(Lock& lock) {
  std::uint32_t epoch = pool_.GoIdle();
  NodePtr node = ClaimForReader();
  if (!node && !stopped_) {
    lock.unlock();
    pool_.Sleep(epoch);
    lock.lock();
  }
  pool_.LeaveIdle();
  return node;
}

void WalkReader::Read(const NodePtr& node, ReadBy by, Lock& lock) {
  if (stopped_ && by != ReadBy::kWalk) {
    // Stopped before it was opened: left to the walk, should it come.
    queue_.Unclaim(*node);
    return;
  }
  SysError error = node->parent ? cache_.Pin(*node->parent) : SysError::Ok();
  pool_.Opening();
  std::vector<UniqueFd> closed = cache_.TakeClosed();
  lock.unlock();
  closed.clear();
  Fetched read = Fetch(node, by, error);
  lock.lock();
  Finish(node, by, read, lock);
}

WalkReader::Fetched WalkReader::Fetch(const NodePtr& node, ReadBy by, SysError error) {
  // Some reads are timed, by the clock and by the thread's own processor
  // time, and their waits counted, while more readers may be started.
  Fetched read;
  read.sampled = by == ReadBy::kReader && pool_.Sample();
  WaitSample waits;
  if (read.sampled) waits.Start();
  // The node is this thread's until it is done: its folder is set here.
  error = Open(*node, error);
  std::vector<FolderEntry> entries;
  if (!error) error = fs_.ReadHeld(node->folder, entries);
  if (read.sampled) waits.Stop();
  if (!error && !List(node, entries, read.sampled ? &waits : nullptr, read.subfolders))
    error = SysError::Of(ECANCELED, node->folder.path);
  node->error = error;
  read.waited = read.sampled && waits.Waited();
  if (node->folder.open) read.open_entry = WalkDescriptorCache::Entry(*node);
  return read;
}

SysError WalkReader::Open(Node& node, SysError error) {
  Node* parent = node.parent.get();
  HeldFolder opened;
  if (!error) {
    error = parent != nullptr
                ? fs_.OpenHeldSubfolder(parent->folder, node.name, node.folder.id, opened)
                : fs_.OpenHeld(node.folder.path, opened);
  }
  pool_.Opened();
  if (error) return error;
  node.Adopt(opened);
  if (parent == nullptr) start_id_ = node.folder.id;
  // A folder whose device its parent's read could not tell.
  if (options_.one_file_system && node.folder.id.dev != start_id_.dev) {
    node.folder.Close();
    return SysError::Of(EXDEV, node.folder.path);
  }
  return SysError::Ok();
}

bool WalkReader::List(const NodePtr& node, std::vector<FolderEntry>& entries, WaitSample* waits,
                      WalkQueue::Subfolders& found) {
  auto listing = FolderView::MakeListing(node->folder.path, entries, options_.excludes);
  // Freed before the sort, which needs memory of its own.
  std::vector<FolderEntry>().swap(entries);
  if (match_ahead_) listing->Match(options_.pattern);
  if (read_ahead_facts_ && !ReadFacts(*node, *listing, waits)) return false;
  for (const FolderView::Subfolder& sub : listing->subfolders) {
    if (sub.is_link) continue;
    if (options_.one_file_system && sub.id.Known() && sub.id.dev != start_id_.dev) continue;
    auto child = std::make_shared<Node>();
    child->parent = node;
    child->name = sub.name;
    child->folder.path = JoinPath(node->folder.path, sub.name);
    child->folder.id = sub.id;
    queue_.Found(*node, std::move(child), found);
  }
  node->listing = std::move(listing);
  WalkQueue::AllFound(*node);
  return true;
}

bool WalkReader::ReadFacts(Node& node, FolderView::Listing& listing, WaitSample* waits) {
  if (waits != nullptr) waits->Start();
  listing.read_ahead_pattern = options_.pattern.text();
  listing.read_ahead.reserve(listing.matches.size());
  bool whole = true;
  for (std::uint32_t file : listing.matches) {
    FileStat stat;
    FolderView::ReadAheadFact& fact = listing.read_ahead.emplace_back();
    fact.error = fs_.StatHeld(node.folder, listing.files[file], stat).error;
    if (fact.error == 0) fact.Set(stat);
    // A request the Cancel ended (AbandonWaits): the folder is left unread
    // and its other files are not asked for, the server being silent.
    if (fact.error == ECANCELED) {
      whole = false;
      break;
    }
  }
  listing.bytes += listing.read_ahead.size() * sizeof(FolderView::ReadAheadFact);
  if (waits != nullptr) waits->Stop();
  return whole;
}

void WalkReader::Finish(const NodePtr& node, ReadBy by, Fetched& read, Lock& lock) {
  if (Node* parent = node->parent.get()) {
    --parent->unopened_children;
    cache_.Unpin(*parent);
  }
  if (!read.open_entry.empty()) cache_.Add(read.open_entry);
  bool has_subfolders = !read.subfolders.nodes.empty();
  node->unopened_children = read.subfolders.nodes.size();
  queue_.Read(*node, read.subfolders, by != ReadBy::kWalk);
  if (files_done_when_read_ || node->error) node->files_done = true;
  cache_.MaybeClose(*node);
  cache_.KeepWithinBudget();
  unsigned more = read.sampled ? pool_.Sampled(read.waited, queue_.HasPending() && !stopped_) : 0;
  node->state.store(Node::kDone);
  if (node->awaited.load()) NotifyAwaited(*node);
  if (has_subfolders && pool_.idle() > 0 && queue_.RoomForFolder() && queue_.RoomForBytes())
    pool_.WakeOne();
  if (more > 0) {
    lock.unlock();
    StartReaders(more);
    lock.lock();
  }
}

}  // namespace velmora
