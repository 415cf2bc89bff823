#pragma once
// Interrupting signals held back while the office holds a lock for this
// program (platform/interrupt_cleanup.h). In the module these are the
// loading program's own functions, whose handlers are the ones installed.
#include "platform/interrupt_cleanup.h"

namespace velmora::calc {

struct InterruptHolds {
  void (*hold)() = &HoldInterrupts;
  void (*release)() = &ReleaseInterrupts;
};

InterruptHolds& Holds();

// Holds the signals back for its lifetime.
class HeldInterrupts {
 public:
  HeldInterrupts() { Holds().hold(); }
  ~HeldInterrupts() { Holds().release(); }
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;
};

}  // namespace velmora::calc
