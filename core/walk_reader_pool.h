#pragma once
// The reader threads of a walk: started once the start folder is read,
// more of them (up to a limit) while the file system keeps them waiting (a
// share over the network, a disk whose cache is cold), asleep while there
// is nothing to read, and joined at the end. It also keeps the count of the
// folders being opened right now, so that a Stop can wait until no more
// folder is opened.
//
// The counts of readers, of idle readers and the sampled waits are kept
// under the walk reader's lock where a call says so; waking and sleeping
// take no lock.
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

// The time a reader spent in the file system's calls of one read (opening,
// reading the folder, the facts), by the clock and by the thread's own
// processor time, and the switches it made itself meanwhile: what tells a
// reader waiting for the file system from one that sorts or allocates.
class WaitSample {
 public:
  void Start();
  void Stop();
  // Mostly off the processor because the thread waited for the file system
  // (a switch it made itself, not one a busy processor forced on it), and
  // long enough to be more than a page of the cache missed now and then.
  bool Waited() const { return wall_ > 100'000 && wall_ > 3 * cpu_ && switches_ > 0; }

 private:
  timespec wall0_{}, cpu0_{};
  rusage usage0_{};
  long long wall_ = 0, cpu_ = 0;
  long switches_ = 0;
};

class WalkReaderPool {
 public:
  // threads: the readers started at first (the walk's own thread among
  // them); max_threads: at most this many in all once reads wait.
  WalkReaderPool(unsigned threads, unsigned max_threads)
      : threads_(threads), max_threads_(max_threads) {}
  WalkReaderPool(const WalkReaderPool&) = delete;
  WalkReaderPool& operator=(const WalkReaderPool&) = delete;

  // Reader threads counted (started, or about to be).
  unsigned readers() const { return readers_.load(); }
  // Counts the first readers (at_least of them where the walk's own
  // thread reads none), under the lock; 0 once they were counted.
  unsigned CountFirst(unsigned at_least = 0);
  // Starts count readers, counted already, each running body; none once
  // stopping.
  void Start(unsigned count, const std::function<void()>& body);
  // Joins every reader, also those that readers started meanwhile.
  void JoinAll();

  // Whether a reader's read is timed for the growth (every other one, on
  // each thread, while more readers may be started).
  bool Sample() const;
  // A sampled read, under the lock: the readers to start (counted now)
  // once most reads of a window waited, none is idle and there is more to
  // read (work_left).
  unsigned Sampled(bool waited, bool work_left);

  // Idle readers: counted before the epoch is read, so that whoever makes
  // room after a reader's last look for work sees it waiting and wakes it.
  std::size_t idle() const { return idle_.load(); }
  std::uint32_t GoIdle() {
    ++idle_;
    return work_epoch_.load();
  }
  void LeaveIdle() { --idle_; }
  void Sleep(std::uint32_t epoch) { work_epoch_.wait(epoch); }
  // Wakes one reader waiting for work, if any; all of them.
  void WakeOne() {
    work_epoch_.fetch_add(1);
    work_epoch_.notify_one();
  }
  void WakeAll() {
    work_epoch_.fetch_add(1);
    work_epoch_.notify_all();
  }

  // A folder is being opened; done.
  void Opening() { opening_.fetch_add(1); }
  void Opened() {
    if (opening_.fetch_sub(1) == 1 && stopping_.load()) opening_.notify_all();
  }
  // Starts no more readers, waits for the folders being opened and wakes
  // every reader.
  void Stop();
  // The first step of Stop alone, and the folders being opened meanwhile.
  void StopStarting() { stopping_.store(true); }
  int opening() const { return opening_.load(); }

 private:
  const unsigned threads_;
  const unsigned max_threads_;
  std::atomic<std::uint32_t> work_epoch_{0};
  std::atomic<std::size_t> idle_{0};
  std::atomic<int> opening_{0};
  std::atomic<bool> stopping_{false};
  // Started by the walk and, while reads wait, by the readers themselves.
  std::mutex threads_mutex_;
  std::vector<std::thread> started_;
  std::atomic<unsigned> readers_{0};
  // Of the reads sampled since the last look: how many, and how many mostly
  // waited for the file system rather than ran.
  unsigned sampled_ = 0;
  unsigned waited_ = 0;
};

// The processors this process may run on: those of its affinity mask (which
// taskset and cgroup cpusets set), fewer where its cgroup's processor time
// quota allows less; at least 1.
unsigned UsableCores();

}  // namespace velmora
