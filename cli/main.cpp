// velmora-cli: the listing engine from a shell. It makes the one-folder page,
// the tree page, the all-files list and the two copies, with the same rules
// as the window, and neither reads nor writes the user's settings.
#include <iostream>

#include "cli/cli_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = velmora::RunCli(args, std::cout, std::cerr);
  // The help or the version lost on a full disk or a closed pipe is a failure
  // like any other write.
  if (!std::cout.flush()) {
    std::cerr << "velmora-cli: 標準出力に書けませんでした\n";
    if (status == velmora::kExitDone) status = velmora::kExitReported;
  }
  return status;
}
