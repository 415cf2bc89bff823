// velmora-share-reader: one reader of the program's share walks, started
// by the program with its socket as descriptor 3 and the program's process
// id as its one argument. It is not meant to be run by hand.
#include <unistd.h>

#include <string>

#include "platform/smb/share_reader_service.h"

int main(int argc, char** argv) {
  constexpr int kSocket = 3;
  if (argc != 2 || std::to_string(getppid()) != argv[1]) return 2;
  // Nothing else of the program's is kept open here.
  close_range(kSocket + 1, ~0U, 0);
  // _exit: the library's state is freed by the service, and nothing more
  // at exit is owed to anyone.
  _exit(velmora::ServeShareReads(kSocket));
}
