// The walk's lock under contention: every increment of a plain counter made
// under it survives, whether the lock was taken by spinning, by sleeping on
// its word (a holder that stays long sends the others past their spins) or
// by try_lock; and every sleeper is woken (a lost wake-up hangs the test).
#include "core/spinning_mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {
namespace {

TEST(SpinningMutex, NoIncrementIsLostAndNoSleeperIsLeft) {
  constexpr int kThreads = 8;  // more than a small machine's cores
  constexpr int kRounds = 20000;
  SpinningMutex mutex;
  long counter = 0;  // not atomic: only the lock orders it
  long tried = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if ((i + t) % 7 == 0 && mutex.try_lock()) {
          ++tried;
          ++counter;
          mutex.unlock();
          continue;
        }
        std::lock_guard<SpinningMutex> hold(mutex);
        ++counter;
        // Now and then a holder stays long enough for the others to stop
        // spinning and sleep.
        if (i % 2000 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
  EXPECT_GT(tried, 0);
  EXPECT_TRUE(mutex.try_lock());
  mutex.unlock();
}

}  // namespace
}  // namespace velmora
