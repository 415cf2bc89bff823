#include "core/walk_reader.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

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

WalkReader::Options Checked(WalkReader::Options options) {
  options.threads = std::max(1u, options.threads);
  // Each reader thread pins at most two folders at a time.
  options.descriptor_budget = std::max<std::size_t>(options.descriptor_budget, 8);
  options.threads =
      std::min<unsigned>(options.threads, static_cast<unsigned>(options.descriptor_budget / 4));
  options.ahead_folders = std::max<std::size_t>(options.ahead_folders, 1);
  return options;
}

}  // namespace

WalkReader::WalkReader(FileSystem& fs, Options options)
    : fs_(fs), options_(Checked(std::move(options))), read_ahead_facts_(options_.threads > 1) {}

WalkReader::~WalkReader() {
  Stop();
  for (std::thread& thread : threads_) thread.join();
  Lock lock(mutex_);
  while (!open_.empty()) Close(*open_.back());
  order_.clear();
}

WalkReader::NodePtr WalkReader::TakeStart(const std::string& path) {
  auto node = std::make_shared<Node>();
  node->folder.path = path;
  {
    Lock lock(mutex_);
    node->order_at = order_.insert(order_.end(), node);
    node->in_order = true;
    node->state = Node::State::kReading;
  }
  Read(node, true);
  Lock lock(mutex_);
  order_.erase(node->order_at);
  node->in_order = false;
  if (node->listing) bytes_ahead_ -= node->listing->bytes;
  if (threads_.empty() && !node->error && !stopped_) {
    for (unsigned i = 1; i < options_.threads; ++i) threads_.emplace_back(&WalkReader::Work, this);
  }
  return node;
}

WalkReader::NodePtr WalkReader::Take(const NodePtr& parent, std::size_t k) {
  NodePtr node = parent->children[k].lock();
  Lock lock(mutex_);
  while (node->state != Node::State::kDone) {
    if (node->state == Node::State::kPending) {
      // The next folder in the walk's order, which no reader has begun:
      // read it here.
      node->state = Node::State::kReading;
      lock.unlock();
      Read(node, true);
      lock.lock();
    } else {
      done_.wait(lock);
    }
  }
  if (node->in_order) {
    order_.erase(node->order_at);
    node->in_order = false;
  }
  if (node->listing) bytes_ahead_ -= node->listing->bytes;
  parent->children[k].reset();
  lock.unlock();
  work_.notify_all();  // the read-ahead may move on
  return node;
}

void WalkReader::FilesDone(const NodePtr& node) {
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
    // Waits for the folders being opened right now.
    std::unique_lock<std::shared_mutex> opening(opening_);
    Lock lock(mutex_);
    stopped_ = true;
  }
  work_.notify_all();
  done_.notify_all();
}

std::size_t WalkReader::OpenCount() const {
  Lock lock(mutex_);
  return open_.size();
}

void WalkReader::Work() {
  Lock lock(mutex_);
  while (!stopped_) {
    NodePtr node;
    if (!ClaimNext(lock, node)) {
      work_.wait(lock);
      continue;
    }
    lock.unlock();
    Read(node, false);
    node.reset();
    lock.lock();
  }
}

bool WalkReader::ClaimNext(Lock&, NodePtr& node) {
  // The first folder of the walk's order that nobody reads yet, within the
  // read-ahead's bounds. The first of all (the one the walk waits for) is
  // always allowed.
  std::size_t ahead = 0;
  for (const NodePtr& next : order_) {
    if (ahead > 0 && (ahead >= options_.ahead_folders || bytes_ahead_ >= options_.ahead_bytes))
      return false;
    if (next->state == Node::State::kPending) {
      next->state = Node::State::kReading;
      node = next;
      return true;
    }
    ++ahead;
  }
  return false;
}

void WalkReader::Read(const NodePtr& node, bool by_walk) {
  SysError error;
  if (!Open(*node, by_walk, error)) {
    // Stopped before it was opened: left to the walk, should it come.
    Lock lock(mutex_);
    node->state = Node::State::kPending;
    lock.unlock();
    done_.notify_all();
    return;
  }
  const bool pinned = !error;
  std::vector<NodePtr> children;
  std::vector<FolderEntry> entries;
  if (!error) error = fs_.ReadHeld(node->folder, entries);
  if (!error) {
    auto listing = FolderView::MakeListing(node->folder.path, entries, options_.excludes);
    if (read_ahead_facts_) {
      listing->Match(options_.pattern);
      listing->read_ahead.resize(listing->files.size());
      for (std::uint32_t file : listing->matches) {
        FolderView::ReadAheadFact& fact = listing->read_ahead[file];
        fact.error = fs_.StatHeld(node->folder, listing->files[file], fact.stat).error;
        fact.read = true;
      }
      listing->bytes += listing->read_ahead.size() * sizeof(FolderView::ReadAheadFact);
    }
    for (const FolderView::Subfolder& sub : listing->subfolders) {
      if (sub.is_link) continue;
      if (options_.one_file_system && sub.id.Known() && sub.id.dev != start_id_.dev) continue;
      auto child = std::make_shared<Node>();
      child->parent = node;
      child->name = sub.name;
      child->depth = node->depth + 1;
      child->folder.path = JoinPath(node->folder.path, sub.name);
      child->folder.id = sub.id;
      children.push_back(std::move(child));
    }
    node->listing = std::move(listing);
  }
  node->error = error;
  Finish(*node, pinned, std::move(children));
}

bool WalkReader::Open(Node& node, bool by_walk, SysError& error) {
  std::shared_lock<std::shared_mutex> opening(opening_);
  Lock lock(mutex_);
  if (stopped_ && !by_walk) return false;
  if (!node.parent) {
    lock.unlock();
    const std::string path = node.folder.path;  // OpenHeld sets the folder anew
    error = fs_.OpenHeld(path, node.folder);
    lock.lock();
    if (!error) start_id_ = node.folder.id;
  } else {
    Node& parent = *node.parent;
    ++parent.pins;
    error = EnsureOpen(parent);
    lock.unlock();
    HeldFolder opened;
    if (!error) error = fs_.OpenHeldSubfolder(parent.folder, node.name, node.folder.id, opened);
    lock.lock();
    --parent.pins;
    --parent.unopened_children;
    MaybeClose(parent);
    if (!error) node.folder = std::move(opened);
    // A folder whose device the read could not tell is checked here.
    if (!error && options_.one_file_system && node.folder.id.dev != start_id_.dev) {
      node.folder.Close();
      error = SysError::Of(EXDEV, node.folder.path);
    }
  }
  if (!error) {
    ++node.pins;  // until the read is done
    Register(node);
    KeepWithinBudget();
  }
  return true;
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
      next.folder = std::move(opened);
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

void WalkReader::Register(Node& node) { open_.push_back(node.shared_from_this()); }

void WalkReader::MaybeClose(Node& node) {
  if (node.parent && node.folder.open && node.pins == 0 && node.files_done &&
      node.unopened_children == 0) {
    Close(node);
  }
}

void WalkReader::Close(Node& node) {
  node.folder.Close();
  auto at = std::find_if(open_.begin(), open_.end(),
                         [&node](const NodePtr& open) { return open.get() == &node; });
  if (at != open_.end()) {
    std::swap(*at, open_.back());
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

void WalkReader::Finish(Node& node, bool pinned, std::vector<NodePtr> children) {
  Lock lock(mutex_);
  node.unopened_children = children.size();
  node.children.assign(children.begin(), children.end());
  if (node.in_order) {
    auto at = std::next(node.order_at);
    for (const NodePtr& child : children) {
      child->order_at = order_.insert(at, child);
      child->in_order = true;
    }
  }
  if (read_ahead_facts_ || node.error) node.files_done = true;
  if (node.listing) bytes_ahead_ += node.listing->bytes;
  node.state = Node::State::kDone;
  if (pinned) --node.pins;
  MaybeClose(node);
  lock.unlock();
  done_.notify_all();
  work_.notify_all();
}

}  // namespace velmora
