#include "platform/smb/share_reader_service.h"

#include <poll.h>

#include <cerrno>
#include <string>

#include "platform/fd_io.h"
#include "platform/smb/share_listing.h"
#include "platform/smb/share_reader_wire.h"

namespace velmora {
namespace {

class Service {
 public:
  explicit Service(int socket) : socket_(socket) {}
  ~Service() {
    if (context_ != nullptr) smbc_free_context(context_, 1);
    Wipe(sign_in_.password);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // False when the program has gone or said what this reader does not
  // understand.
  // How long the reader waits for the program's next request (-1: no end).
  int IdleMs() const { return sign_in_.idle_ms > 0 ? sign_in_.idle_ms : -1; }

  bool Serve(std::string& body) {
    if (body[0] == kWireSignIn) return SignIn(body);
    if (body[0] == kWireRead) return Read(body.substr(1));
    return false;
  }

 private:
  static void Auth(SMBCCTX* context, const char*, const char*, char* workgroup, int workgroup_size,
                   char* user, int user_size, char* password, int password_size) {
    auto* self = static_cast<Service*>(smbc_getOptionUserData(context));
    if (!self->sign_in_.domain.empty())
      CopyForLibrary(self->sign_in_.domain, workgroup, workgroup_size);
    CopyForLibrary(self->sign_in_.user, user, user_size);
    CopyForLibrary(self->sign_in_.password, password, password_size);
  }

  bool SignIn(std::string& body) {
    WireSignIn next;
    bool parsed = ParseSignIn(body, next);
    Wipe(body);
    if (!parsed) return false;
    bool changed = next.user != sign_in_.user || next.password != sign_in_.password ||
                   next.domain != sign_in_.domain;
    Wipe(sign_in_.password);
    sign_in_ = std::move(next);
    if (context_ == nullptr) {
      context_ = NewShareContext(this, &Service::Auth, sign_in_.timeout_ms);
    } else if (changed) {
      // Connections signed in as before are not reused.
      smbc_getFunctionPurgeCachedServers(context_)(context_);
    }
    return true;
  }

  // The entries go out in pieces as they are read, so that a folder of a
  // million names is never held whole here.
  static constexpr std::size_t kPieceBytes = 256 << 10;

  struct Piece {
    Service* service;
    WireWriter body{kWireEntries};
    int error = 0;

    void Flush() {
      if (error == 0 && body.bytes().size() > 1) error = SendFrame(service->socket_, body.bytes());
      body.bytes().resize(1);
    }
    static void Take(void* to, FolderEntry& entry, std::optional<FileStat>& facts) {
      auto* piece = static_cast<Piece*>(to);
      PutEntry(piece->body, entry, facts);
      if (piece->body.bytes().size() >= kPieceBytes) piece->Flush();
    }
  };

  bool Read(const std::string& url) {
    Piece piece{this};
    ShareListing listing;
    int error = context_ == nullptr ? ENOMEM
                                    : ListShareFolder(context_, url, listing, &Piece::Take, &piece);
    piece.Flush();
    if (piece.error != 0) return false;
    WireWriter done(kWireDone);
    done.I32(error);
    done.U64(listing.self.dev);
    done.U64(listing.self.ino);
    return SendFrame(socket_, done.bytes()) == 0;
  }

  int socket_;
  WireSignIn sign_in_;
  SMBCCTX* context_ = nullptr;
};

}  // namespace

int ServeShareReads(int socket) {
  Service service(socket);
  std::string body;
  for (;;) {
    // An idle reader ends, and with it its connection: a server counts
    // them, and a window may stay open for days. The program starts
    // another when it needs one.
    pollfd wait = {socket, POLLIN, 0};
    int ready = RetryInterrupted([&] { return poll(&wait, 1, service.IdleMs()); });
    if (ready <= 0) return 0;
    if (ReceiveFrame(socket, body) != 0) return 0;
    if (!service.Serve(body)) return 1;
  }
}

}  // namespace velmora
