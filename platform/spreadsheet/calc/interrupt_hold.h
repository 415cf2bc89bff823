#pragma once
// Interrupting signals held back while the office holds a lock for this
// program (platform/interrupt_cleanup.h). In the module these are the
// loading program's own functions, whose handlers are the ones installed.
#include "platform/interrupt_cleanup.h"

namespace velmora::calc {

struct InterruptHolds {
  void (*hold)() = &HoldInterrupts;
  void (*release)() = &ReleaseInterrupts;
  // A hold only makes a signal wait where the handlers are installed.
  void (*install)() = &InstallInterruptHandlers;
  bool (*handler_waiting)() = &InterruptHandlerWaiting;
};

InterruptHolds& Holds();

// Holds the signals back for its lifetime; not once a handler waits for
// the steps that hold them, which may then end.
class HeldInterrupts {
 public:
  HeldInterrupts() : held_(!Holds().handler_waiting()) {
    if (held_) Holds().hold();
  }
  ~HeldInterrupts() {
    if (held_) Holds().release();
  }
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;

 private:
  bool held_;
};

}  // namespace velmora::calc
