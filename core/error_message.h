#pragma once
// The user's text for a failure that crossed a platform interface: the path
// it concerns, then the reason (the system's text for an errno, or the
// program's own sentence for a refusal by one of its safety rules).
#include <string>

#include "platform/sys_error.h"

namespace velmora {

// "path: reason", or the reason alone when the path is empty.
std::string SysErrorText(const SysError& error);

// The reason alone.
std::string SysErrorReason(const SysError& error);

}  // namespace velmora
