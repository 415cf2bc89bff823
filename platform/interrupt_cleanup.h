#pragma once
// What must not outlive the program when SIGINT, SIGTERM or SIGHUP ends it:
// temporary files, an office the program started, that office's folder, a
// terminal whose echo is off.
// Each piece of work registers its cleanup while it is needed and drops it
// when done. On one of the three signals the handler runs every registered
// cleanup (newest first), restores the signal's default action and raises
// it again, so the parent sees the status 128 + n.
//
// The handler uses only async-signal-safe system calls (unlink, unlinkat, kill,
// tcsetattr, openat/getdents64/unlinkat for a folder); the table has a fixed number of
// slots, filled and emptied with atomics, so registration needs no lock and
// can happen on any thread.
#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <string>

namespace velmora {

class InterruptCleanup {
 public:
  // Nothing registered; Active() is false.
  InterruptCleanup() = default;
  // Removes the file at path on a signal.
  static InterruptCleanup UnlinkFile(const std::string& path);
  // Removes the file name in the open folder on a signal (unlinkat), so
  // that a folder renamed or swapped meanwhile cannot redirect the removal.
  // The folder must stay open while the registration lasts.
  static InterruptCleanup UnlinkFileAt(int folder, const std::string& name);
  // Removes the folder at path and everything below it on a signal
  // (links are removed, never followed).
  static InterruptCleanup RemoveTree(const std::string& path);
  // Sends SIGKILL to the process group on a signal.
  static InterruptCleanup KillGroup(pid_t process_group);
  // Gives the open terminal these settings back on a signal (its echo, say,
  // while a password is read), dropping the input not yet read. The
  // terminal must stay open meanwhile.
  static InterruptCleanup RestoreTerminal(int terminal, const termios& settings);

  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;
  InterruptCleanup(InterruptCleanup&& other) noexcept;
  InterruptCleanup& operator=(InterruptCleanup&& other) noexcept;
  // Drops the registration (the cleanup is no longer needed).
  ~InterruptCleanup();

  // False when the table was full or the path too long: the work goes on
  // without the cleanup.
  bool Active() const { return slot_ >= 0; }
  void Drop();

 private:
  explicit InterruptCleanup(int slot) : slot_(slot) {}
  int slot_ = -1;
};

// Holds SIGINT, SIGTERM and SIGHUP back on this thread while it lives, so
// that making a file and registering its cleanup happen as one step: a
// signal in between would leave the file behind. A handler that runs in
// another thread meanwhile waits (up to a second) until every such step is
// done before it cleans up.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t old_;
};

// Holds the three signals back on the calling thread while a step runs that
// must not be cut in two (a lock taken in another program, to be given
// back): a signal meanwhile is handled once the step is over; a handler
// running on another thread waits for the step, at most 35 seconds. Calls
// nest; each Hold needs its Release on the same thread.
void HoldInterrupts();
void ReleaseInterrupts();

// True once a handler has taken one of the three signals (it then waits for
// the held steps): a step that holds the signals back ends as soon as it
// can, and no new one begins, or the handler might wait for a gap between
// steps that keep following each other on several threads.
bool InterruptHandlerWaiting();

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (once; later calls do
// nothing). A signal that was ignored when the program started (nohup) stays
// ignored. Registration installs them too.
void InstallInterruptHandlers();

}  // namespace velmora
