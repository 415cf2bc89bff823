#include "platform/fd_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/unique_fd.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

void Ignore(int) {}

// Both ends of a pipe are hit by a signal whose handler does not restart
// system calls, over and over while megabytes pass: every read and write is
// cut short or fails with EINTR many times, and nothing may be lost.
TEST(FdIo, BytesThroughAPipeSurviveInterruptingSignals) {
  struct sigaction action {};
  action.sa_handler = Ignore;  // no SA_RESTART
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);

  std::string sent(8 << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 131 % 251);
  std::string received;
  int read_error = -1;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    read_error = ReadToEnd(read_end.Get(), received);
    done = true;
  });
  int write_error = -1;
  std::thread writer([&] {
    write_error = WriteFully(write_end.Get(), sent);
    write_end.Reset();
  });
  pthread_t targets[] = {reader.native_handle(), writer.native_handle()};
  for (unsigned n = 0; !done; ++n) {
    pthread_kill(targets[n % 2], SIGUSR1);
    std::this_thread::yield();
  }
  writer.join();
  reader.join();
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_EQ(write_error, 0);
  EXPECT_EQ(read_error, 0);
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
}

TEST(FdIo, PositionedWriteLeavesTheOffsetAndFailuresComeBackAsErrno) {
  testing::TempTree tree;
  std::string path = tree.MakeFile("f", "0123456789");
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(fd);
  ASSERT_EQ(WriteFullyAt(fd.Get(), "abc", 4), 0);
  std::string bytes;
  ASSERT_EQ(ReadToEnd(fd.Get(), bytes), 0);  // still from offset 0
  EXPECT_EQ(bytes, "0123abc789");

  UniqueFd read_only(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(WriteFully(read_only.Get(), "x"), EBADF);
  EXPECT_EQ(WriteFullyAt(read_only.Get(), "x", 0), EBADF);
  SysError error = WriteAll(read_only.Get(), "x", 1, path);
  EXPECT_EQ(error.error, EBADF);
  EXPECT_EQ(error.path, path);
  UniqueFd write_only(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  std::string none;
  EXPECT_EQ(ReadToEnd(write_only.Get(), none), EBADF);
  EXPECT_EQ(testing::ReadBytes(path), "0123abc789");
}

}  // namespace
}  // namespace velmora
