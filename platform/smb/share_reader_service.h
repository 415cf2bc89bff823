#pragma once
// The share reader's side of its socket (share_reader_wire.h): it signs in
// as the program tells it, reads each folder asked for with its own client
// context and connection, and sends the entries back as it reads them.
// The program runs one reader process for each walk reader that reads a
// share at the same time: the client library keeps state of its own that
// calls on several threads of one process share.
namespace velmora {

// Serves the program on socket until the program closes it; the exit
// status for the reader's process.
int ServeShareReads(int socket);

}  // namespace velmora
