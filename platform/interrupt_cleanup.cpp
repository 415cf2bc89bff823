/*
 * Keeps a fixed table of cleanups that a signal handler can run without taking a lock or touching
 * the heap. Claim takes a free slot, fills it and only then marks it ready; an InterruptCleanup
 * holds the slot's index and frees the slot when dropped. OnSignal first waits for the steps
 * counted in creating and held, then kills process groups, runs the ready slots and lets the
 * signal end the process.
 */
#include "platform/interrupt_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace velmora {
namespace {

enum Kind : int { kUnlink = 1, kRemoveTree = 2, kKillGroup = 3, kUnlinkAt = 4, kTerminal = 5 };
// A slot goes from free to filling to ready and back to free. The handler acts on ready ones
// alone, so a slot whose filling was interrupted is skipped.
enum State : int { kFree = 0, kFilling = 1, kReady = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  int kind = 0;
  pid_t group = 0;
  int folder = -1;  // the folder for kUnlinkAt, the terminal for kTerminal
  termios terminal{};
  char path[PATH_MAX];
};

constexpr int kSlots = 64;
Slot slots[kSlots];
std::atomic<int> creating{0};

// Removes every entry of the open folder fd, then nothing else; depth is
// bounded so that a hostile tree cannot exhaust the handler's stack.
void EmptyFolder(int fd, int depth) {
  alignas(8) char buffer[4096];
  for (;;) {
    // The raw call is used because opendir allocates memory, which a signal handler must not do.
    // Records vary in length; d_reclen leads from one to the next.
    long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) return;
    // A rewind needs a removal in the batch just read, so entries that cannot be removed do not
    // make the loop endless.
    bool removed_any = false;
    for (long off = 0; off < n;) {
      struct Dirent64 {
        ino64_t d_ino;
        off64_t d_off;
        unsigned short d_reclen;
        unsigned char d_type;
        char d_name[1];
      };
      const auto* d = reinterpret_cast<const Dirent64*>(buffer + off);
      off += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      // This fails for a folder, which is then opened without following links, emptied and removed
      // with AT_REMOVEDIR. At the depth limit a folder that is not empty stays, and its parents
      // with it.
      if (unlinkat(fd, name, 0) == 0) {
        removed_any = true;
        continue;
      }
      if (depth < 64) {
        int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
          EmptyFolder(sub, depth + 1);
          close(sub);
        }
      }
      if (unlinkat(fd, name, AT_REMOVEDIR) == 0) removed_any = true;
    }
    // Entries were removed under the read position: read from the start.
    if (removed_any) lseek(fd, 0, SEEK_SET);
  }
}

void RunCleanups() {
  for (int i = kSlots - 1; i >= 0; --i) {
    Slot& s = slots[i];
    if (s.state.load(std::memory_order_acquire) != kReady) continue;
    switch (s.kind) {
      case kUnlink:
        unlink(s.path);
        break;
      case kUnlinkAt:
        unlinkat(s.folder, s.path, 0);
        break;
      case kKillGroup:
        // The minus sign addresses the whole group; with group 0 the call would reach this
        // program's own group, hence the test.
        if (s.group > 0) kill(-s.group, SIGKILL);
        break;
      case kTerminal:
        // What was typed and not yet read (half a password) is dropped,
        // never echoed once the echo is back, nor left to the shell.
        tcsetattr(s.folder, TCSAFLUSH, &s.terminal);
        break;
      case kRemoveTree: {
        int fd = open(s.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
          EmptyFolder(fd, 0);
          close(fd);
        }
        rmdir(s.path);
        break;
      }
    }
  }
}

std::atomic<int> held{0};
std::atomic<bool> handler_waiting{false};
thread_local int held_depth = 0;
thread_local sigset_t held_mask;

// The order matters for an office: its group is killed before its folder
// goes. Kills come first, whatever the registration order.
void OnSignal(int signal_number) {
  int saved = errno;
  handler_waiting.store(true, std::memory_order_release);
  // Another thread between creating a temporary and registering it.
  for (int waited = 0; waited < 1000 && creating.load(std::memory_order_acquire) > 0; ++waited) {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  // A step on another thread that must not be cut in two.
  for (int waited = 0; waited < 35000 && held.load(std::memory_order_acquire) > 0; ++waited) {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  for (int i = kSlots - 1; i >= 0; --i) {
    Slot& s = slots[i];
    if (s.state.load(std::memory_order_acquire) == kReady && s.kind == kKillGroup && s.group > 0)
      kill(-s.group, SIGKILL);
  }
  RunCleanups();
  // The signal is blocked while its handler runs, so it has to be unblocked for raise to take
  // effect here; with the default action back in place it then ends the process.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal_number, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  errno = saved;
  raise(signal_number);
}

int Claim(int kind, const std::string& path, pid_t group, int folder = -1,
          const termios* terminal = nullptr) {
  InstallInterruptHandlers();
  // The terminating zero must fit too: with a PATH_MAX of 4096, the longest path taken has 4095
  // bytes.
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    // Set anew for each slot, as a failed exchange overwrites it with the state it found.
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) {
      slots[i].kind = kind;
      slots[i].group = group;
      slots[i].folder = folder;
      if (terminal != nullptr) slots[i].terminal = *terminal;
      std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
      slots[i].state.store(kReady, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

}  // namespace

void HoldInterrupts() {
  // Only the outermost call saves the mask; a nested one would save the mask that is already
  // blocking, and the last release would leave the signals blocked.
  if (held_depth++ > 0) return;
  sigset_t block;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, &held_mask);
  held.fetch_add(1, std::memory_order_acq_rel);
}

void ReleaseInterrupts() {
  // After two holds the first release lowers the depth from 2 to 1 and returns; the second reaches
  // 0 and goes on. The count drops before the mask is restored, or a pending signal's handler
  // would wait for this thread's own step.
  if (held_depth == 0 || --held_depth > 0) return;
  held.fetch_sub(1, std::memory_order_acq_rel);
  // A signal that came meanwhile is handled here.
  pthread_sigmask(SIG_SETMASK, &held_mask, nullptr);
}

bool InterruptHandlerWaiting() { return handler_waiting.load(std::memory_order_acquire); }

void InstallInterruptHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction old {};
      sigaction(sig, nullptr, &old);
      if (old.sa_handler == SIG_IGN) continue;  // nohup and the like
      struct sigaction act {};
      act.sa_handler = OnSignal;
      sigfillset(&act.sa_mask);  // one handler at a time
      sigaction(sig, &act, nullptr);
    }
  });
}

InterruptsHeld::InterruptsHeld() {
  InstallInterruptHandlers();
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
  // Blocked before the count rises: a handler running on this thread after the increment would
  // sleep out its whole wait, since the count could not fall meanwhile. The destructor undoes the
  // two in reverse order.
  pthread_sigmask(SIG_BLOCK, &held, &old_);
  creating.fetch_add(1, std::memory_order_acq_rel);
}
InterruptsHeld::~InterruptsHeld() {
  creating.fetch_sub(1, std::memory_order_acq_rel);
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

InterruptCleanup InterruptCleanup::UnlinkFile(const std::string& path) {
  return InterruptCleanup(Claim(kUnlink, path, 0));
}
InterruptCleanup InterruptCleanup::UnlinkFileAt(int folder, const std::string& name) {
  return InterruptCleanup(Claim(kUnlinkAt, name, 0, folder));
}
InterruptCleanup InterruptCleanup::RemoveTree(const std::string& path) {
  return InterruptCleanup(Claim(kRemoveTree, path, 0));
}
InterruptCleanup InterruptCleanup::KillGroup(pid_t process_group) {
  return InterruptCleanup(Claim(kKillGroup, "", process_group));
}
InterruptCleanup InterruptCleanup::RestoreTerminal(int terminal, const termios& settings) {
  return InterruptCleanup(Claim(kTerminal, "", 0, terminal, &settings));
}

// The source gives up the slot, else its destructor would free a registration that the new object
// still holds.
InterruptCleanup::InterruptCleanup(InterruptCleanup&& other) noexcept : slot_(other.slot_) {
  other.slot_ = -1;
}
InterruptCleanup& InterruptCleanup::operator=(InterruptCleanup&& other) noexcept {
  if (this != &other) {
    Drop();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}
InterruptCleanup::~InterruptCleanup() { Drop(); }

// The index is reset, so a second call cannot free a slot that another registration has taken
// since.
void InterruptCleanup::Drop() {
  if (slot_ < 0) return;
  slots[slot_].state.store(kFree, std::memory_order_release);
  slot_ = -1;
}

}  // namespace velmora
