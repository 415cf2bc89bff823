/*
 * Hands work between threads through mutex-guarded slots and queues. Packer passes on one sheet at
 * a time, CompressPool lets its threads compress parts that may finish in any order, and
 * PieceRelay keeps the order of its pieces. Packing, compressing and consuming run with the mutex
 * released, so producers can go on meanwhile. Each thread ends only once nothing is waiting, so
 * stopping still works off what was handed over.
 */
#include "platform/spreadsheet/xlsx/pack_pipeline.h"

namespace velmora::xlsx {

Packer::Packer(std::function<void(SheetData&, std::size_t)> pack, std::function<void()> finish)
    : pack_(std::move(pack)), finish_(std::move(finish)), thread_([this] { Run(); }) {}

Packer::~Packer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Packer::Push(SheetData data, std::size_t number) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !waiting_; });
  next_ = std::move(data);
  number_ = number;
  waiting_ = true;
  lock.unlock();
  changed_.notify_all();
}

void Packer::Run() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ || done_; });
    // waiting_ decides before done_, so a sheet pushed just before destruction is still packed,
    // and finish_ comes after it.
    if (!waiting_) {
      lock.unlock();
      finish_();
      return;
    }
    SheetData data = std::move(next_);
    next_ = SheetData();
    const std::size_t number = number_;
    // Freed before packing: sheet 2 can wait here while sheet 1 is packed, and pushing sheet 3
    // blocks.
    waiting_ = false;
    lock.unlock();
    changed_.notify_all();
    pack_(data, number);
  }
}

CompressPool::CompressPool(unsigned threads, int level) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this, level] { Run(level); });
}

CompressPool::~CompressPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void CompressPool::Submit(std::shared_ptr<PoolJob> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
  }
  work_.notify_one();
}

bool CompressPool::Done(const PoolJob& job) {
  std::lock_guard<std::mutex> lock(mutex_);
  return job.done;
}

void CompressPool::Wait(const PoolJob& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] { return job.done; });
}

void CompressPool::Run(int level) {
  Compressor compressor(level);
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;
    std::shared_ptr<PoolJob> job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    SysError error = compressor.Begin(job->part);
    if (!error) error = compressor.Feed(job->part, job->xml);
    if (!error) error = compressor.End(job->part);
    // The swap releases the XML's memory now; clear() could hold it as long as the job lives.
    std::string().swap(job->xml);
    lock.lock();
    job->error = error;
    // Set under the lock after part and error, so whoever has seen done may read both without it.
    job->done = true;
    lock.unlock();
    finished_.notify_all();
  }
}

namespace {
// The piece in consume_ is not counted: with one there and three queued, the fifth Push waits.
constexpr std::size_t kMaxWaiting = 3;
}

PieceRelay::PieceRelay(std::function<SysError(std::string_view)> consume)
    : consume_(std::move(consume)), thread_([this] { Run(); }) {}

PieceRelay::~PieceRelay() { Finish(); }

SysError PieceRelay::Push(std::string_view piece) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.size() < kMaxWaiting || error_; });
  if (error_) return error_;
  std::string buffer;
  if (!spare_.empty()) {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  // Copied unlocked so the consumer is not held up; the limit and the order rely on a single
  // producer.
  buffer.assign(piece);
  lock.lock();
  waiting_.push_back(std::move(buffer));
  lock.unlock();
  changed_.notify_all();
  return SysError::Ok();
}

SysError PieceRelay::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
  // Already joined when the destructor follows an explicit Finish. After the join error_ needs no
  // lock.
  if (thread_.joinable()) thread_.join();
  return error_;
}

void PieceRelay::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || done_; });
    if (waiting_.empty()) return;
    std::string piece = std::move(waiting_.front());
    waiting_.pop_front();
    const bool failed = static_cast<bool>(error_);
    lock.unlock();
    // After a failure the remaining pieces are taken off but not consumed, so the queue still
    // empties and Finish returns.
    SysError error = failed ? SysError::Ok() : consume_(piece);
    lock.lock();
    if (error && !error_) error_ = std::move(error);
    spare_.push_back(std::move(piece));
    changed_.notify_all();
  }
}

}  // namespace velmora::xlsx
