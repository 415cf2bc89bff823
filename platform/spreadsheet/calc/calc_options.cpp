/*
 * Fills in the default Calc options, taking the pipe name from the environment or else making one
 * per user id.
 */
#include <unistd.h>

#include <cstdlib>

#include "platform/spreadsheet/calc/calc_module.h"

namespace velmora {

std::string DefaultPipeName() {
  const char* pipe = std::getenv("VELMORA_PIPE");
  // A variable set to nothing counts as unset.
  if (pipe != nullptr && *pipe != '\0') return pipe;
  return "velmora-" + std::to_string(getuid());
}

CalcOptions DefaultCalcOptions() {
  CalcOptions options;
  options.pipe_name = DefaultPipeName();
  options.soffice = VELMORA_SOFFICE;
  return options;
}

}  // namespace velmora
