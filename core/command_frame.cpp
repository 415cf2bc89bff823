/*
 * Clears the cancel flag before the listener runs, so a listener at the start never sees an
 * earlier cancel.
 */
#include "core/command_frame.h"

namespace velmora {

void CommandFrame::StartStep() {
  visible_ = true;
  is_cancel_ = true;
  gblnCancelFlag = false;
  if (listener_) listener_();
}

void CommandFrame::EndStep() {
  is_cancel_ = false;
  visible_ = false;
  if (listener_) listener_();
}

}  // namespace velmora
