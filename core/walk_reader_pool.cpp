#include "core/walk_reader_pool.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace velmora {

namespace {

long long Ns(const timespec& a, const timespec& b) {
  return (b.tv_sec - a.tv_sec) * 1'000'000'000LL + (b.tv_nsec - a.tv_nsec);
}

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

void WaitSample::Start() {
  clock_gettime(CLOCK_MONOTONIC, &wall0_);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0_);
  getrusage(RUSAGE_THREAD, &usage0_);
}

void WaitSample::Stop() {
  timespec wall1{}, cpu1{};
  rusage usage1{};
  clock_gettime(CLOCK_MONOTONIC, &wall1);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
  getrusage(RUSAGE_THREAD, &usage1);
  wall_ += Ns(wall0_, wall1);
  cpu_ += Ns(cpu0_, cpu1);
  switches_ += usage1.ru_nvcsw - usage0_.ru_nvcsw;
}

unsigned WalkReaderPool::CountFirst(unsigned at_least) {
  if (readers_.load() != 0) return 0;
  unsigned start = std::max(threads_ - 1, at_least);
  readers_ += start;
  return start;
}

void WalkReaderPool::Start(unsigned count, const std::function<void()>& body) {
  std::lock_guard<std::mutex> hold(threads_mutex_);
  for (unsigned i = 0; i < count && !stopping_.load(); ++i) started_.emplace_back(body);
}

void WalkReaderPool::JoinAll() {
  // Joined without the threads' lock: a reader may be starting more readers
  // and waiting for it. Once stopped, none are started.
  for (;;) {
    std::vector<std::thread> joining;
    {
      std::lock_guard<std::mutex> hold(threads_mutex_);
      joining.swap(started_);
    }
    if (joining.empty()) break;
    for (std::thread& thread : joining) thread.join();
  }
}

bool WalkReaderPool::Sample() const {
  thread_local unsigned reads = 0;
  return max_threads_ > threads_ && ++reads % 2 == 0;
}

unsigned WalkReaderPool::Sampled(bool waited, bool work_left) {
  ++sampled_;
  waited_ += waited ? 1 : 0;
  constexpr unsigned kWindow = 8;
  if (sampled_ < kWindow) return 0;
  // Most reads waited and no reader is idle: twice the readers, within the
  // limit.
  unsigned more = 0;
  unsigned now = readers_.load() + 1;
  if (waited_ * 4 >= sampled_ * 3 && idle_.load() == 0 && work_left && now < max_threads_)
    more = std::min(now, max_threads_ - now);
  readers_ += more;
  sampled_ = waited_ = 0;
  return more;
}

void WalkReaderPool::Stop() {
  // Waits for the folders whose opening began before.
  stopping_.store(true);
  for (int opening = opening_.load(); opening != 0; opening = opening_.load())
    opening_.wait(opening);
  WakeAll();
}

}  // namespace velmora
