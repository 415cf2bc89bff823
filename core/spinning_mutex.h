#pragma once
// A mutex for critical sections of a few hundred nanoseconds that many
// threads enter often: it spins for a while before it sleeps, since a sleep
// and a wake-up cost far more than such a wait. A thread that has spun long
// enough sleeps on the lock word itself until an unlock wakes it (the
// three-state lock: free, held, held with sleepers).
#include <atomic>
#include <cstdint>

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
    // Marked as having sleepers before each sleep, so that the unlock that
    // follows wakes one.
    while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree)
      state_.wait(kHeldWithSleepers, std::memory_order_relaxed);
  }
  bool try_lock() {
    std::uint32_t expected = kFree;
    return state_.load(std::memory_order_relaxed) == kFree &&
           state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) state_.notify_one();
  }

 private:
  static constexpr int kSpins = 2000;
  static constexpr std::uint32_t kFree = 0, kHeld = 1, kHeldWithSleepers = 2;
  std::atomic<std::uint32_t> state_{kFree};
};

}  // namespace velmora
