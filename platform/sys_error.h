#pragma once
// An operating-system failure as it reaches the user: the errno value and,
// for messages, its text in the user's language.
#include <string>

namespace velmora {

// Text of an errno value (strerror_r), never empty.
std::string ErrorText(int error_number);

}  // namespace velmora
