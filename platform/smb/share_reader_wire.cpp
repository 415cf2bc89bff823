/*
 * Turns sign-ins and folder entries into bytes and back, and moves them over a stream socket as
 * frames. A sender fills a WireWriter and passes its bytes to SendFrame, which puts the length in
 * front; ReceiveFrame checks that length and returns the body for a WireReader to take apart.
 * Fields carry no tags and numbers keep the machine's own byte order, so each writing function and
 * its parser must go through the same fields in the same order.
 */
#include "platform/smb/share_reader_wire.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/fd_io.h"

namespace velmora {

bool WireReader::Raw(void* value, std::size_t size) {
  if (!ok_ || rest_.size() < size) return ok_ = false;
  // Copied, not cast: a number after a text may start at any offset, aligned for its type or not.
  std::memcpy(value, rest_.data(), size);
  rest_.remove_prefix(size);
  return true;
}

bool WireReader::Text(std::string& text) {
  std::uint32_t size = 0;
  // The length is checked before it is used: one that says 10 with 4 bytes left fails, and text
  // keeps what it held.
  if (!U32(size) || rest_.size() < size) return ok_ = false;
  text.assign(rest_.data(), size);
  rest_.remove_prefix(size);
  return true;
}

int SendFrame(int socket, std::string_view body) {
  if (body.size() > kWireMostBytes) return EMSGSIZE;
  auto size = static_cast<std::uint32_t>(body.size());
  char head[sizeof size];
  std::memcpy(head, &size, sizeof size);
  // A 5-byte body goes out as 9 bytes. send may take only part of them, so each part is sent until
  // it is empty; a second sender on the same socket could land in between.
  for (std::string_view part : {std::string_view(head, sizeof head), body}) {
    while (!part.empty()) {
      // Never SIGPIPE: a reader that has gone is an error value here.
      ssize_t sent =
          RetryInterrupted([&] { return send(socket, part.data(), part.size(), MSG_NOSIGNAL); });
      if (sent < 0) return errno;
      if (sent == 0) return EIO;
      part.remove_prefix(static_cast<std::size_t>(sent));
    }
  }
  return 0;
}

namespace {

int ReceiveExactly(int socket, char* to, std::size_t size) {
  while (size > 0) {
    ssize_t got = RetryInterrupted([&] { return recv(socket, to, size, 0); });
    // A reset and an orderly close both mean that the other end has gone, so callers get one value
    // for them.
    if (got < 0) return errno == ECONNRESET ? EPIPE : errno;
    if (got == 0) return EPIPE;
    to += got;
    size -= static_cast<std::size_t>(got);
  }
  return 0;
}

}  // namespace

int ReceiveFrame(int socket, std::string& body) {
  body.clear();
  std::uint32_t size = 0;
  char head[sizeof size];
  if (int error = ReceiveExactly(socket, head, sizeof head); error != 0) return error;
  std::memcpy(&size, head, sizeof size);
  // Checked before the resize, so that a bad length allocates nothing. Empty bodies are refused
  // because callers look at body[0] without a test.
  if (size == 0 || size > kWireMostBytes) return EPIPE;
  body.resize(size);
  if (int error = ReceiveExactly(socket, body.data(), size); error != 0) {
    body.clear();
    return error;
  }
  return 0;
}

std::string SignInBody(const WireSignIn& sign_in) {
  WireWriter body(kWireSignIn);
  body.Text(sign_in.user);
  body.Text(sign_in.password);
  body.Text(sign_in.domain);
  body.I32(sign_in.timeout_ms);
  body.I32(sign_in.idle_ms);
  return std::move(body.bytes());
}

bool ParseSignIn(std::string_view body, WireSignIn& out) {
  if (body.empty() || body[0] != kWireSignIn) return false;
  WireReader in(body.substr(1));
  in.Text(out.user);
  in.Text(out.password);
  in.Text(out.domain);
  in.I32(out.timeout_ms);
  in.I32(out.idle_ms);
  // One test covers all five fields, since a failed read makes the later ones fail too; bytes left
  // over also refuse the body.
  return in.AtEnd();
}

void PutEntry(WireWriter& body, const FolderEntry& entry, const std::optional<FileStat>& facts) {
  body.Text(entry.name);
  body.U8(static_cast<std::uint8_t>(entry.kind));
  body.U64(entry.id.dev);
  body.U64(entry.id.ino);
  body.U8(facts ? 1 : 0);
  // An entry without facts ends here: with a 5-letter name it takes 4+5+1+8+8+1 = 27 bytes, and
  // with facts 41 more.
  if (!facts) return;
  body.I64(facts->modified_sec);
  body.I64(facts->size);
  body.U8(facts->has_birth ? 1 : 0);
  body.I64(facts->birth_sec);
  body.U64(facts->dev);
  body.U64(facts->ino);
}

bool TakeEntry(WireReader& body, FolderEntry& entry, std::optional<FileStat>& facts) {
  std::uint8_t kind = 0;
  std::uint8_t has_facts = 0;
  body.Text(entry.name);
  body.U8(kind);
  body.U64(entry.id.dev);
  body.U64(entry.id.ino);
  body.U8(has_facts);
  if (!body.ok() || kind > static_cast<std::uint8_t>(EntryKind::kOther)) return false;
  entry.kind = static_cast<EntryKind>(kind);
  facts.reset();
  if (has_facts == 0) return true;
  FileStat& stat = facts.emplace();
  std::uint8_t has_birth = 0;
  body.I64(stat.modified_sec);
  body.I64(stat.size);
  body.U8(has_birth);
  body.I64(stat.birth_sec);
  body.U64(stat.dev);
  body.U64(stat.ino);
  stat.has_birth = has_birth != 0;
  return body.ok();
}

void Wipe(std::string& bytes) {
  // volatile: the stores stay, though the string is freed next.
  volatile char* at = bytes.data();
  // clear() alone would reset the length and leave the characters in the buffer.
  for (std::size_t i = 0; i < bytes.size(); ++i) at[i] = '\0';
  bytes.clear();
}

}  // namespace velmora
