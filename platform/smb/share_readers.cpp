/*
 * Keeps a pool of child processes and lends each to one calling thread for one folder read. Read
 * leases a reader, exchanges frames with it over a socket pair, and then gives it back, or
 * discards it if the exchange failed. mutex_ guards the list and the leasing flags but is not held
 * while a process starts or an answer is awaited; during a lease the reader's socket and
 * generation are the borrower's alone. AbandonWaits breaks into a lease by killing the process,
 * which the borrower sees as a failed exchange.
 */
#include "platform/smb/share_readers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fd_io.h"
#include "platform/program_files.h"

extern char** environ;

namespace velmora {

std::string ShareReaderProgram() {
  return ProgramFile(VELMORA_BUILD_ROOT, VELMORA_SHARE_READER_BUILT,
                     VELMORA_SHARE_READER_INSTALLED);
}

ShareReaders::ShareReaders(std::string program) : program_(std::move(program)) {}

ShareReaders::~ShareReaders() {
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto& reader : readers_) {
    // A reader waiting on a server would see its socket close only when
    // its request ends.
    kill(reader->pid, SIGKILL);
    reader->socket.Reset();
    RetryInterrupted([&] { return waitpid(reader->pid, nullptr, 0); });
  }
}

std::unique_ptr<ShareReaders::Reader> ShareReaders::Start() {
  int pair[2];
  // Both ends close on exec, so that no other child keeps a copy: a reader sees the end of its
  // stream only when every copy of the program's end is closed. The copy that dup2 makes as
  // descriptor 3 lacks the flag and so survives the exec.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
  UniqueFd ours(pair[0]);
  UniqueFd theirs(pair[1]);
  constexpr int kSocket = 3;
  // dup2 onto itself would leave the descriptor closed on exec.
  if (theirs.Get() == kSocket) {
    theirs.Reset(fcntl(kSocket, F_DUPFD_CLOEXEC, kSocket + 1));
    if (!theirs) return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs.Get(), kSocket);
  // Signals the program ignores or blocks are the reader's defaults.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The reader compares this with its parent's id and exits at once if they differ, as when the
  // program has already ended.
  std::string parent = std::to_string(getpid());
  char* argv[] = {program_.data(), parent.data(), nullptr};
  pid_t pid = -1;
  int error = posix_spawn(&pid, program_.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return nullptr;
  auto reader = std::make_unique<Reader>();
  reader->pid = pid;
  reader->socket = std::move(ours);
  return reader;
}

ShareReaders::Reader* ShareReaders::Lease() {
  std::unique_lock<std::mutex> hold(mutex_);
  // Idle readers that have ended (as they do when idle long) are waited
  // for and forgotten.
  std::erase_if(readers_, [](const std::unique_ptr<Reader>& reader) {
    // Busy readers are passed over: a borrower still holds a pointer to each, and Discard waits
    // for its process.
    return !reader->busy && waitpid(reader->pid, nullptr, WNOHANG) == reader->pid;
  });
  for (;;) {
    if (unstartable_) return nullptr;
    for (auto& reader : readers_) {
      if (!reader->busy) {
        reader->busy = true;
        reader->abandoned = false;
        return reader.get();
      }
    }
    // starting_ counts the processes being started while the lock is released. With a limit of 4,
    // 3 listed and 1 starting, a further caller waits instead of starting a fifth.
    if (readers_.size() + starting_ < kMostReaders) break;
    free_.wait(hold);
  }
  ++starting_;
  hold.unlock();
  std::unique_ptr<Reader> started = Start();
  hold.lock();
  --starting_;
  if (!started) {
    unstartable_ = true;
    // Every waiter has to wake and see the flag, not just one. Nothing resets it, so later leases
    // return null too and the callers read the folders themselves.
    free_.notify_all();
    return nullptr;
  }
  started->busy = true;
  readers_.push_back(std::move(started));
  // The pointer stays good when the vector grows or shrinks around it, since the vector holds only
  // the owning pointers.
  return readers_.back().get();
}

void ShareReaders::GiveBack(Reader* reader) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    reader->busy = false;
  }
  free_.notify_one();
}

bool ShareReaders::Discard(Reader* reader) {
  std::unique_ptr<Reader> gone;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = std::find_if(readers_.begin(), readers_.end(),
                           [&](const std::unique_ptr<Reader>& r) { return r.get() == reader; });
    // Taken off the list under the lock before its process is waited for: AbandonWaits kills only
    // listed readers, so it cannot signal a process id that the system has since given to another
    // process.
    gone = std::move(*it);
    readers_.erase(it);
    // A reader that ends before its first answer would end so each time.
    if (!gone->abandoned && !gone->answered) unstartable_ = true;
  }
  // All are woken, as there is now room to start a reader, or unstartable_ was set and each waiter
  // must return.
  free_.notify_all();
  kill(gone->pid, SIGKILL);
  gone->socket.Reset();
  RetryInterrupted([&] { return waitpid(gone->pid, nullptr, 0); });
  return gone->abandoned;
}

int ShareReaders::Exchange(Reader& reader, const std::string& url, const WireSignIn& sign_in,
                           std::uint64_t generation, ShareListing& out, int& read_error) {
  out.Clear();
  int socket = reader.socket.Get();
  // A new reader has generation 0 and the file system counts from 1, so the first exchange sends
  // the sign-in. The reader sends no answer to it, so the request follows directly.
  if (reader.generation != generation) {
    std::string body = SignInBody(sign_in);
    int error = SendFrame(socket, body);
    Wipe(body);
    if (error != 0) return error;
    reader.generation = generation;
  }
  WireWriter request(kWireRead);
  request.bytes().append(url);
  if (int error = SendFrame(socket, request.bytes()); error != 0) return error;
  std::string body;
  for (;;) {
    if (int error = ReceiveFrame(socket, body); error != 0) return error;
    WireReader in(std::string_view(body).substr(1));
    if (body[0] == kWireEntries) {
      while (!in.AtEnd()) {
        FolderEntry& entry = out.entries.emplace_back();
        // Entries and facts grow together, so that the same index in both means the same entry.
        std::optional<FileStat>& facts = out.facts.emplace_back();
        if (!TakeEntry(in, entry, facts)) return EPIPE;
      }
    } else if (body[0] == kWireDone) {
      std::int32_t error = 0;
      in.I32(error);
      in.U64(out.self.dev);
      in.U64(out.self.ino);
      if (!in.AtEnd()) return EPIPE;
      read_error = error;
      reader.answered = true;
      // Entries may have arrived before the folder's read failed; they are dropped. The result is
      // still 0, because the reader itself works and can be lent again.
      if (read_error != 0) out.Clear();
      return 0;
    } else {
      return EPIPE;
    }
  }
}

std::optional<int> ShareReaders::Read(const std::string& url, const WireSignIn& sign_in,
                                      std::uint64_t generation, ShareListing& out) {
  // A reader that has answered before and is gone (it ends when idle) is
  // replaced; a new one that ends without an answer is replaced once, and
  // the read is the program's own after a second.
  for (int unanswered = 0; unanswered < 2;) {
    Reader* reader = Lease();
    if (reader == nullptr) return std::nullopt;
    int read_error = 0;
    if (Exchange(*reader, url, sign_in, generation, out, read_error) == 0) {
      GiveBack(reader);
      return read_error;
    }
    out.Clear();
    // Copied now, because Discard destroys the reader.
    bool answered_before = reader->answered;
    if (Discard(reader)) return ECANCELED;
    if (!answered_before) ++unanswered;
  }
  return std::nullopt;
}

void ShareReaders::AbandonWaits() {
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto& reader : readers_) {
    if (!reader->busy) continue;
    // Set before the kill and under the lock, so that by the time the borrower's exchange fails
    // and Discard looks at the flag, it tells this end from a reader's own. Idle readers are left
    // for later reads.
    reader->abandoned = true;
    kill(reader->pid, SIGKILL);
  }
}

std::size_t ShareReaders::Running() {
  std::lock_guard<std::mutex> hold(mutex_);
  return readers_.size();
}

}  // namespace velmora
