// velmora-cli: the listing engine from a shell. It makes the one-folder page,
// the tree page, the all-files list and the two copies, with the same rules
// as the window, and neither reads nor writes the user's settings.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "cli/cli_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return velmora::RunCli(args, std::cerr);
}
