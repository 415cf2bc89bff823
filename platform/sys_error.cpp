#include "platform/sys_error.h"

#include <cstring>

namespace velmora {

std::string ErrorText(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not be in buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  if (text == nullptr || *text == '\0') {
    std::string fallback = "error ";
    fallback += std::to_string(error_number);
    return fallback;
  }
  return text;
}

}  // namespace velmora
