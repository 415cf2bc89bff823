#include "core/walk_reader.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "core/paths.h"

namespace velmora {

std::size_t WalkDescriptorBudget() {
  rlimit limit{};
  rlim_t soft = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  // A quarter of what the process may open, leaving the rest to the
  // writers, the office and the window; within 16 and 256.
  if (soft == RLIM_INFINITY || soft > 1024) soft = 1024;
  return std::clamp<std::size_t>(static_cast<std::size_t>(soft) / 4, 16, 256);
}

namespace {

// The processors the cgroup's quota (cgroup v2 cpu.max: "quota period", or
// "max") allows, rounded up; 0 where it sets no limit or cannot be read.
unsigned CgroupQuotaCores() {
  std::ifstream cgroup("/proc/self/cgroup");
  std::string line;
  std::string path;
  while (std::getline(cgroup, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  if (path.empty()) return 0;
  std::ifstream max("/sys/fs/cgroup" + path + "/cpu.max");
  std::string quota;
  long long period = 0;
  if (!(max >> quota >> period) || quota == "max" || period <= 0) return 0;
  long long allowed = 0;
  if (std::sscanf(quota.c_str(), "%lld", &allowed) != 1 || allowed <= 0) return 0;
  return static_cast<unsigned>((allowed + period - 1) / period);
}

}  // namespace

unsigned UsableCores() {
  unsigned cores = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
  if (cores == 0) cores = std::max(1u, std::thread::hardware_concurrency());
  if (unsigned quota = CgroupQuotaCores(); quota > 0) cores = std::min(cores, quota);
  return std::max(1u, cores);
}

namespace {

// The time a reader spent in the file system's calls of one read (opening,
// reading the folder, the facts), by the clock and by the thread's own
// processor time, and the switches it made itself meanwhile: what tells a
// reader waiting for the file system from one that sorts or allocates.
class WaitSample {
 public:
  void Start() {
    clock_gettime(CLOCK_MONOTONIC, &wall0_);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0_);
    getrusage(RUSAGE_THREAD, &usage0_);
  }
  void Stop() {
    timespec wall1{}, cpu1{};
    rusage usage1{};
    clock_gettime(CLOCK_MONOTONIC, &wall1);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    getrusage(RUSAGE_THREAD, &usage1);
    wall_ += Ns(wall0_, wall1);
    cpu_ += Ns(cpu0_, cpu1);
    switches_ += usage1.ru_nvcsw - usage0_.ru_nvcsw;
  }
  // Mostly off the processor because the thread waited for the file system
  // (a switch it made itself, not one a busy processor forced on it), and
  // long enough to be more than a page of the cache missed now and then.
  bool Waited() const { return wall_ > 100'000 && wall_ > 3 * cpu_ && switches_ > 0; }

 private:
  static long long Ns(const timespec& a, const timespec& b) {
    return (b.tv_sec - a.tv_sec) * 1'000'000'000LL + (b.tv_nsec - a.tv_nsec);
  }
  timespec wall0_{}, cpu0_{};
  rusage usage0_{};
  long long wall_ = 0, cpu_ = 0;
  long switches_ = 0;
};

void SpinWhileReading(const WalkReader::Node& node) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kSpin = std::chrono::microseconds(200);
  const auto until = Clock::now() + kSpin;
  for (unsigned i = 1; node.state.load(std::memory_order_acquire) == WalkReader::Node::kReading;
       ++i) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (i % 64 == 0 && Clock::now() >= until) return;
  }
}

// Takes over the descriptor of a folder opened anew. Its path stays as it
// is: the walk may be reading it on its own thread meanwhile.
void Adopt(HeldFolder& folder, HeldFolder& opened) {
  folder.fd = std::move(opened.fd);
  folder.id = opened.id;
  folder.open = opened.open;
  folder.unread = opened.unread;
  folder.searchable = opened.searchable;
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
      files_done_when_read_(read_ahead_facts_ || !options_.read_facts) {}

WalkReader::~WalkReader() {
  Stop();
  // Joined without the threads' lock: a reader may be starting more readers
  // and waiting for it. Once stopped, none are started.
  for (;;) {
    std::vector<std::thread> joining;
    {
      std::lock_guard<std::mutex> hold(threads_mutex_);
      joining.swap(threads_);
    }
    if (joining.empty()) break;
    for (std::thread& thread : joining) thread.join();
  }
  Lock lock(mutex_);
  while (!open_.empty()) Close(*open_.back());
  order_.clear();
  retiring_.clear();
  retired_.clear();
}

WalkReader::NodePtr WalkReader::TakeStart(const std::string& path) {
  auto node = std::make_shared<Node>();
  node->folder.path = path;
  Lock lock(mutex_);
  node->order_at = order_.insert(order_.end(), node);
  node->in_order = true;
  node->state.store(Node::kReading, std::memory_order_relaxed);
  Read(node, ReadBy::kWalk, lock);
  order_.erase(node->order_at);
  node->in_order = false;
  unsigned start = 0;
  if (readers_.load() == 0 && !node->children.empty() && !stopped_) {
    start = options_.threads - 1;
    readers_ += start;
  }
  lock.unlock();
  if (start > 0) StartReaders(start);
  return node;
}

void WalkReader::StartReaders(unsigned count) {
  // Counted in readers_ already, under the lock, where they were decided.
  std::lock_guard<std::mutex> hold(threads_mutex_);
  for (unsigned i = 0; i < count && !stopping_.load(); ++i)
    threads_.emplace_back(&WalkReader::Work, this);
}

WalkReader::NodePtr WalkReader::Take(const NodePtr& parent, std::size_t k) {
  NodePtr node = parent->children[k].lock();
  // A folder read ahead is taken without the lock: once done, nothing of it
  // that the walk reads changes.
  if (node->state.load(std::memory_order_acquire) != Node::kDone) {
    Lock lock(mutex_);
    while (node->state.load(std::memory_order_acquire) != Node::kDone) {
      if (node->state.load(std::memory_order_relaxed) == Node::kPending) {
        // The next folder in the walk's order, which no reader has begun:
        // read it here.
        node->state.store(Node::kReading, std::memory_order_relaxed);
        pending_.erase(node.get());
        ++ahead_;
        Read(node, ReadBy::kWalk, lock);
      } else if (NodePtr next = stopped_ ? nullptr : ClaimNext()) {
        // Being read, and a later folder nobody has begun lies within the
        // read-ahead's bounds: the walk reads that one rather than wait, so
        // that a reader that is behind never leaves the walk idle.
        Read(next, ReadBy::kWalkAhead, lock);
      } else {
        // Being read: wait for that reader alone, not holding the lock.
        // The walk's thread is what the whole walk waits for: it first
        // spins a little, as a folder is mostly read within microseconds,
        // rather than give up its processor and wait to get it back.
        lock.unlock();
        SpinWhileReading(*node);
        node->awaited.store(true);
        while (node->state.load() == Node::kReading) node->state.wait(Node::kReading);
        node->awaited.store(false);
        lock.lock();
      }
    }
  }
  std::size_t ahead = --ahead_;
  parent->children[k].reset();
  // The read-ahead moves on once the walk has taken a batch of what was
  // read; one reader is woken and wakes the next while there is room, so
  // the walk's thread makes at most one wake-up per batch.
  std::size_t batch = std::max<std::size_t>(1, options_.ahead_folders / 8);
  if (idle_.load() > 0 && ahead + batch <= options_.ahead_folders &&
      bytes_held_.load() < options_.ahead_bytes) {
    WakeReader();
  }
  return node;
}

void WalkReader::Retire(NodePtr node) {
  if (!node) return;
  if (readers_.load() == 0) {
    // No reader thread to hand it to: freed here and now, as the one-thread
    // walk always did.
    Lock lock(mutex_);
    Release(*node);
    return;
  }
  // Handed over in batches; a batch whose listings are large goes at once,
  // so that the walk keeps little that waits to be freed.
  constexpr std::size_t kBatch = 64;
  const std::size_t batch_bytes = std::max<std::size_t>(options_.ahead_bytes / 16, 1);
  if (node->listing) retiring_bytes_ += node->listing->bytes;
  retiring_.push_back(std::move(node));
  if (retiring_.size() < kBatch && retiring_bytes_ < batch_bytes) return;
  std::vector<NodePtr> batch;
  {
    Lock lock(mutex_);
    retired_.insert(retired_.end(), std::make_move_iterator(retiring_.begin()),
                    std::make_move_iterator(retiring_.end()));
    // Readers that are all busy or asleep free nothing: then, once much
    // waits or the listings held reach the read-ahead's bound, the walk
    // frees what waits itself, so that it stays within the bound.
    if (idle_.load() == 0 &&
        (retired_.size() >= 4 * kBatch || bytes_held_.load() >= options_.ahead_bytes)) {
      batch.swap(retired_);
      for (NodePtr& old : batch) Release(*old);
    }
  }
  retiring_.clear();
  retiring_bytes_ = 0;
  if (batch.empty() && idle_.load() > 0) WakeReader();
}

void WalkReader::Release(Node& node) {
  if (node.in_order) {
    order_.erase(node.order_at);
    node.in_order = false;
  }
  if (node.listing) {
    bytes_held_ -= node.listing->bytes;
    node.listing.reset();
  }
}

void WalkReader::FreeRetired(Lock& lock) {
  if (retired_.empty()) return;
  std::vector<NodePtr> batch;
  batch.swap(retired_);
  // Released under the lock (the count of bytes held drops at once); the
  // memory itself is freed once the lock is let go.
  std::vector<FolderView::ListingPtr> listings;
  listings.reserve(batch.size());
  std::size_t bytes = 0;
  for (NodePtr& node : batch) {
    if (node->listing) {
      bytes += node->listing->bytes;
      listings.push_back(node->listing);
    }
    Release(*node);
  }
  freed_since_trim_ += bytes;
  bool trim = freed_since_trim_ >= options_.ahead_bytes / 8;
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

void WalkReader::WakeReader() {
  work_epoch_.fetch_add(1);
  work_epoch_.notify_one();
}

void WalkReader::FilesDone(const NodePtr& node) {
  if (files_done_when_read_) return;  // done when read
  Lock lock(mutex_);
  node->files_done = true;
  MaybeClose(*node);
}

SysError WalkReader::Stat(const NodePtr& node, const std::string& name, FileStat& stat) {
  Lock lock(mutex_);
  ++node->pins;
  SysError error = EnsureOpen(*node);
  lock.unlock();
  if (!error) error = fs_.StatHeld(node->folder, name, stat);
  lock.lock();
  --node->pins;
  MaybeClose(*node);
  return error;
}

void WalkReader::Stop() {
  {
    Lock lock(mutex_);
    stopped_ = true;
  }
  // Waits for the folders whose opening began before.
  stopping_.store(true);
  for (int opening = opening_.load(); opening != 0; opening = opening_.load())
    opening_.wait(opening);
  work_epoch_.fetch_add(1);
  work_epoch_.notify_all();
}

void WalkReader::Work() {
  Lock lock(mutex_);
  while (!stopped_) {
    FreeRetired(lock);
    if (stopped_) break;
    NodePtr node = ClaimNext();
    if (!node) {
      // Counted as idle before the epoch is read, so that whoever makes room
      // after the check below also sees this thread waiting and wakes it.
      ++idle_;
      std::uint32_t epoch = work_epoch_.load();
      node = ClaimNext();
      if (!node) {
        if (stopped_) {
          --idle_;
          break;
        }
        lock.unlock();
        work_epoch_.wait(epoch);
        lock.lock();
        --idle_;
        continue;
      }
      --idle_;
    }
    // More room: the next idle reader takes the next folder.
    if (idle_.load() > 0 && !pending_.empty() && ahead_.load() < options_.ahead_folders)
      WakeReader();
    Read(node, ReadBy::kReader, lock);
  }
}

WalkReader::NodePtr WalkReader::ClaimNext() {
  // The next folder in the walk's order that nobody reads yet, within the
  // read-ahead's bounds.
  // Room is kept for the folders being read, of the size read so far on
  // average, so that what the readers bring in stays within the bound.
  std::size_t average = folders_read_ == 0 ? 0 : bytes_read_ / folders_read_;
  if (pending_.empty() || ahead_ >= options_.ahead_folders ||
      bytes_held_ + (reading_ + 1) * average >= options_.ahead_bytes) {
    return nullptr;
  }
  Node* next = *pending_.begin();
  pending_.erase(pending_.begin());
  next->state.store(Node::kReading, std::memory_order_relaxed);
  ++ahead_;
  ++reading_;
  return next->shared_from_this();
}

void WalkReader::Read(const NodePtr& node, ReadBy by, Lock& lock) {
  if (stopped_ && by != ReadBy::kWalk) {
    // Stopped before it was opened: left to the walk, should it come.
    --ahead_;
    --reading_;
    pending_.insert(node.get());
    node->state.store(Node::kPending);
    if (node->awaited.load()) node->state.notify_all();
    return;
  }
  Node* parent = node->parent.get();
  SysError error;
  if (parent != nullptr) {
    ++parent->pins;
    error = EnsureOpen(*parent);
  }
  opening_.fetch_add(1);
  std::vector<UniqueFd> closing;
  closing.swap(closing_);
  lock.unlock();
  closing.clear();

  // Some reads are timed, by the clock and by the thread's own processor
  // time, and their waits counted, while more readers may be started.
  thread_local unsigned reads = 0;
  bool sample =
      by == ReadBy::kReader && options_.max_threads > options_.threads && ++reads % 2 == 0;
  WaitSample waits;
  if (sample) waits.Start();

  // The node is this thread's until it is done: its folder is set here.
  HeldFolder opened;
  if (!error) {
    error = parent != nullptr
                ? fs_.OpenHeldSubfolder(parent->folder, node->name, node->folder.id, opened)
                : fs_.OpenHeld(node->folder.path, opened);
  }
  if (opening_.fetch_sub(1) == 1 && stopping_.load()) opening_.notify_all();
  if (!error) {
    Adopt(node->folder, opened);
    if (parent == nullptr) start_id_ = node->folder.id;
    // A folder whose device its parent's read could not tell.
    if (options_.one_file_system && node->folder.id.dev != start_id_.dev) {
      node->folder.Close();
      error = SysError::Of(EXDEV, node->folder.path);
    }
  }
  std::vector<NodePtr> children;
  // Made here and merged in under the lock, which then allocates nothing.
  std::list<NodePtr> in_order;
  Pending to_read;
  std::vector<FolderEntry> entries;
  if (!error) error = fs_.ReadHeld(node->folder, entries);
  if (sample) waits.Stop();
  if (!error) {
    auto listing = FolderView::MakeListing(node->folder.path, entries, options_.excludes);
    // Freed before the sort, which needs memory of its own.
    std::vector<FolderEntry>().swap(entries);
    if (match_ahead_) listing->Match(options_.pattern);
    if (read_ahead_facts_) {
      if (sample) waits.Start();
      listing->read_ahead_pattern = options_.pattern.text();
      listing->read_ahead.reserve(listing->matches.size());
      for (std::uint32_t file : listing->matches) {
        FileStat stat;
        FolderView::ReadAheadFact& fact = listing->read_ahead.emplace_back();
        fact.error = fs_.StatHeld(node->folder, listing->files[file], stat).error;
        if (fact.error == 0) fact.Set(stat);
      }
      listing->bytes += listing->read_ahead.size() * sizeof(FolderView::ReadAheadFact);
      if (sample) waits.Stop();
    }
    for (const FolderView::Subfolder& sub : listing->subfolders) {
      if (sub.is_link) continue;
      if (options_.one_file_system && sub.id.Known() && sub.id.dev != start_id_.dev) continue;
      auto child = std::make_shared<Node>();
      child->parent = node;
      child->name = sub.name;
      child->depth = node->depth + 1;
      child->index = children.size();
      child->folder.path = JoinPath(node->folder.path, sub.name);
      child->folder.id = sub.id;
      if (options_.threads > 1) {
        child->place.reserve(node->place.size() + 4);
        child->place.append(node->place);
        auto index = static_cast<std::uint32_t>(child->index);
        for (int shift = 24; shift >= 0; shift -= 8)
          child->place.push_back(static_cast<char>((index >> shift) & 0xFF));
        to_read.insert(child.get());
      }
      children.push_back(std::move(child));
    }
    node->listing = std::move(listing);
    // Its own place is no longer asked (it is read), only its subfolders'.
    std::string().swap(node->place);
    // The walk changes node's place in order_ only once it is done.
    if (node->in_order) {
      for (const NodePtr& child : children) {
        child->order_at = in_order.insert(in_order.end(), child);
        child->in_order = true;
      }
    }
  }
  node->error = error;
  bool waited = sample && waits.Waited();

  lock.lock();
  if (parent != nullptr) {
    --parent->pins;
    --parent->unopened_children;
    MaybeClose(*parent);
  }
  if (node->folder.open) Register(*node);
  node->unopened_children = children.size();
  node->children.assign(children.begin(), children.end());
  // Its subfolders come right after it in the walk's order.
  if (!in_order.empty()) order_.splice(std::next(node->order_at), in_order);
  pending_.merge(to_read);
  if (files_done_when_read_ || node->error) node->files_done = true;
  if (node->listing) {
    bytes_held_ += node->listing->bytes;
    bytes_read_ += node->listing->bytes;
  }
  ++folders_read_;
  if (by != ReadBy::kWalk) --reading_;
  MaybeClose(*node);
  KeepWithinBudget();
  unsigned more = 0;
  if (sample) {
    ++sampled_;
    waited_ += waited ? 1 : 0;
    constexpr unsigned kWindow = 8;
    if (sampled_ >= kWindow) {
      // Most reads waited and no reader is idle: twice the readers, within
      // the limit.
      unsigned now = readers_.load() + 1;
      if (waited_ * 4 >= sampled_ * 3 && idle_.load() == 0 && !pending_.empty() && !stopped_ &&
          now < options_.max_threads)
        more = std::min(now, options_.max_threads - now);
      readers_ += more;
      sampled_ = waited_ = 0;
    }
  }
  node->state.store(Node::kDone);
  if (node->awaited.load()) node->state.notify_all();
  if (!children.empty() && idle_.load() > 0 && ahead_.load() < options_.ahead_folders &&
      bytes_held_.load() < options_.ahead_bytes) {
    WakeReader();
  }
  if (more > 0) {
    lock.unlock();
    StartReaders(more);
    lock.lock();
  }
}

SysError WalkReader::EnsureOpen(Node& node) {
  if (node.folder.open) return SysError::Ok();
  // Closed for the budget: open again from the nearest open folder above,
  // one level at a time, each by its name and checked to be the same
  // folder. At most two of the chain are pinned at once, so that the
  // budget holds also for a deep chain.
  std::vector<Node*> chain;
  for (Node* at = &node; at != nullptr && !at->folder.open; at = at->parent.get())
    chain.push_back(at);
  Node* above = chain.back()->parent.get();
  if (above == nullptr) return SysError::Of(EBADF, node.folder.path);
  ++above->pins;
  SysError error;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Node& next = **it;
    HeldFolder opened;
    error = fs_.OpenHeldSubfolder(above->folder, next.name, next.folder.id, opened);
    if (!error) {
      Adopt(next.folder, opened);
      Register(next);
      ++next.pins;
    }
    --above->pins;
    MaybeClose(*above);
    if (error) break;
    above = &next;
    KeepWithinBudget();
  }
  if (!error) --above->pins;
  return error;
}

void WalkReader::Register(Node& node) {
  node.open_at = open_.size();
  open_.push_back(node.shared_from_this());
}

void WalkReader::MaybeClose(Node& node) {
  if (node.parent && node.folder.open && node.pins == 0 && node.files_done &&
      node.unopened_children == 0) {
    Close(node);
  }
}

void WalkReader::Close(Node& node) {
  // Closed for real once the lock is let go; a few at most, so that a long
  // chain of folders opened again stays within the budget.
  constexpr std::size_t kDeferredCloses = 8;
  if (closing_.size() < kDeferredCloses) closing_.push_back(std::move(node.folder.fd));
  node.folder.Close();
  std::size_t at = node.open_at;
  if (at < open_.size() && open_[at].get() == &node) {
    std::swap(open_[at], open_.back());
    open_[at]->open_at = at;
    open_.pop_back();  // may free node
  }
}

void WalkReader::KeepWithinBudget() {
  while (open_.size() > options_.descriptor_budget) {
    // The shallowest folder nobody uses: the walk comes back to it last.
    Node* shallowest = nullptr;
    for (const NodePtr& open : open_) {
      if (open->parent && open->pins == 0 &&
          (shallowest == nullptr || open->depth < shallowest->depth))
        shallowest = open.get();
    }
    if (shallowest == nullptr) return;
    Close(*shallowest);
  }
}

}  // namespace velmora
