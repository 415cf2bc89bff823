#pragma once
// What the program and its share readers say to each other over their
// socket: frames of a 4-byte length and a body whose first byte tells its
// kind. Both ends are this program, built together, on one machine.
//
//   to the reader    'S' sign-in: user, password, domain, timeout (ms),
//                        how long it may stay idle (ms)
//                    'R' read the folder at a url
//   to the program   'E' some of the folder's entries, with their facts
//                    'D' the read's end: its errno value (0: whole) and
//                        the folder's own id
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace velmora {

inline constexpr char kWireSignIn = 'S';
inline constexpr char kWireRead = 'R';
inline constexpr char kWireEntries = 'E';
inline constexpr char kWireDone = 'D';

// A frame longer than this is not this program's: the connection ends.
inline constexpr std::uint32_t kWireMostBytes = 16u << 20;

struct WireSignIn {
  std::string user;
  std::string password;
  std::string domain;
  std::int32_t timeout_ms = 0;
  std::int32_t idle_ms = 0;  // then the reader ends (its connection with it)
};

// A body being put together.
class WireWriter {
 public:
  explicit WireWriter(char kind) { bytes_.push_back(kind); }
  void U8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void I32(std::int32_t value) { Raw(&value, sizeof value); }
  void U32(std::uint32_t value) { Raw(&value, sizeof value); }
  void U64(std::uint64_t value) { Raw(&value, sizeof value); }
  void I64(std::int64_t value) { Raw(&value, sizeof value); }
  void Text(std::string_view text) {
    U32(static_cast<std::uint32_t>(text.size()));
    bytes_.append(text);
  }
  std::string& bytes() { return bytes_; }

 private:
  void Raw(const void* value, std::size_t size) {
    bytes_.append(static_cast<const char*>(value), size);
  }
  std::string bytes_;
};

// A body being taken apart; a body too short for what is asked turns
// every later answer into a failure (ok() false).
class WireReader {
 public:
  explicit WireReader(std::string_view body) : rest_(body) {}
  bool U8(std::uint8_t& value) { return Raw(&value, sizeof value); }
  bool I32(std::int32_t& value) { return Raw(&value, sizeof value); }
  bool U32(std::uint32_t& value) { return Raw(&value, sizeof value); }
  bool U64(std::uint64_t& value) { return Raw(&value, sizeof value); }
  bool I64(std::int64_t& value) { return Raw(&value, sizeof value); }
  bool Text(std::string& text);
  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && rest_.empty(); }

 private:
  bool Raw(void* value, std::size_t size);
  std::string_view rest_;
  bool ok_ = true;
};

// Sends one frame (all of it, again after a signal); 0 or an errno value.
int SendFrame(int socket, std::string_view body);
// Receives one frame into body; 0, an errno value, or EPIPE when the other
// end has gone (or sent what is not a frame).
int ReceiveFrame(int socket, std::string& body);

std::string SignInBody(const WireSignIn& sign_in);
bool ParseSignIn(std::string_view body, WireSignIn& out);

// One entry of an 'E' body.
void PutEntry(WireWriter& body, const FolderEntry& entry, const std::optional<FileStat>& facts);
bool TakeEntry(WireReader& body, FolderEntry& entry, std::optional<FileStat>& facts);

// Forgets a body that held a password.
void Wipe(std::string& bytes);

}  // namespace velmora
