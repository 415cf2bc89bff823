#pragma once
// A mutex for critical sections of a few hundred nanoseconds that many
// threads enter often: it spins for a while before it sleeps, since a sleep
// and a wake-up cost far more than the wait. Waiters that have spun long
// enough queue on a plain mutex and yield, so a holder that lost its
// processor costs the others little.
#include <atomic>
#include <mutex>
#include <thread>

namespace velmora {

class SpinningMutex {
 public:
  void lock() {
    for (int i = 0; i < kSpins; ++i) {
      if (try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    std::lock_guard<std::mutex> queue(slow_);
    while (!try_lock()) std::this_thread::yield();
  }
  bool try_lock() {
    return !locked_.load(std::memory_order_relaxed) &&
           !locked_.exchange(true, std::memory_order_acquire);
  }
  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  static constexpr int kSpins = 2000;
  std::atomic<bool> locked_{false};
  std::mutex slow_;
};

}  // namespace velmora
