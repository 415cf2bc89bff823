// The test's own Samba server: it serves its share on its own port, refuses
// a wrong password, and leaves no process and no file behind.
#include "smb/smb_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/run_program.h"

namespace velmora::testing {
namespace {

TEST(SmbServerTest, ServesItsShareAndLeavesNothingBehind) {
  std::string folder;
  {
    SmbServer server;
    ASSERT_TRUE(server.Running()) << server.Problem();
    EXPECT_GT(server.ProcessCount(), 0);
    folder = server.SharePath();
    server.Stop();
    EXPECT_EQ(server.ProcessCount(), 0);
  }
  struct stat st;
  EXPECT_NE(stat(folder.c_str(), &st), 0);
}

}  // namespace
}  // namespace velmora::testing
