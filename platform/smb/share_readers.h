#pragma once
// The share readers: processes of velmora-share-reader, each with its own
// client library and its own connection to the server, which read a
// share's folders for the walk's readers side by side. The client library
// keeps state that calls on several threads of one process share, so in
// one process a share could only be read one call at a time. A reader is
// started when a read finds none free (up to kMostReaders), signs in as it
// is told, and stays for the next reads until the program ends.
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/smb/share_listing.h"
#include "platform/smb/share_reader_wire.h"
#include "platform/smb/smb_file_system.h"
#include "platform/unique_fd.h"

namespace velmora {

// The reader program this program runs: the one built beside it in the
// build tree, else the installed one.
std::string ShareReaderProgram();

class ShareReaders {
 public:
  // Each reader is a connection the server serves and a few MiB of the
  // library's own state here; beyond this many the walk's readers wait for
  // one, and the round trips they pay side by side already are most of a
  // walk's time.
  static constexpr std::size_t kMostReaders = SmbFileSystem::kReaders;

  explicit ShareReaders(std::string program = ShareReaderProgram());
  ~ShareReaders();
  ShareReaders(const ShareReaders&) = delete;
  ShareReaders& operator=(const ShareReaders&) = delete;

  // Reads the folder at url (the library's form) in a reader signed in as
  // sign_in says (sent to a reader again only when generation differs from
  // what it was last sent): the read's errno value, 0 with out filled, or
  // ECANCELED when AbandonWaits ended it. nullopt when no reader could
  // read it (none can be started, or two in turn ended without an answer):
  // the caller then reads it itself.
  std::optional<int> Read(const std::string& url, const WireSignIn& sign_in,
                          std::uint64_t generation, ShareListing& out);

  // Ends every read in progress: its reader's process is ended, and the
  // read fails with ECANCELED. Later reads start new readers.
  void AbandonWaits();

  // How many reader processes are running now.
  std::size_t Running();

 private:
  struct Reader {
    pid_t pid = -1;
    UniqueFd socket;
    std::uint64_t generation = 0;  // of the last sign-in sent; 0: none
    bool busy = false;
    bool abandoned = false;
    bool answered = false;  // has answered a read
  };

  Reader* Lease();
  void GiveBack(Reader* reader);
  // Ends the reader's process, waits for it and forgets it; true when
  // AbandonWaits had ended it.
  bool Discard(Reader* reader);
  std::unique_ptr<Reader> Start();
  // 0 with out and the read's errno value in read_error, or the errno of
  // the exchange itself (the reader gone).
  int Exchange(Reader& reader, const std::string& url, const WireSignIn& sign_in,
               std::uint64_t generation, ShareListing& out, int& read_error);

  std::string program_;
  std::mutex mutex_;  // guards everything below
  std::condition_variable free_;
  std::vector<std::unique_ptr<Reader>> readers_;
  std::size_t starting_ = 0;
  bool unstartable_ = false;  // the program could not be started
};

}  // namespace velmora
