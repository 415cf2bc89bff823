// The three ways of writing a share's folder, and what each becomes.
#include "platform/smb/share_address.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ShareAddressTest, ParsesTheThreeFormsIntoOneAddress) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: refused
    const char* url;
  };
  const Case cases[] = {
      {"smb://srv/share/dir", "smb://srv/share/dir", "smb://srv/share/dir"},
      {"//srv/share/dir/", "//srv/share/dir", "smb://srv/share/dir"},
      {"\\\\srv\\share\\dir\\sub", "//srv/share/dir/sub", "smb://srv/share/dir/sub"},
      {"smb://srv:4450/share", "smb://srv:4450/share", "smb://srv:4450/share"},
      {"smb://srv/share//a/./b/../c", "smb://srv/share/a/c", "smb://srv/share/a/c"},
      // Names are encoded for the client library, shown as they are.
      {"smb://srv/share/a b/50%?#;@x", "smb://srv/share/a b/50%?#;@x",
       "smb://srv/share/a%20b/50%25%3F%23%3B%40x"},
      {"smb://srv/share/\xe5\x86\x99\xe7\x9c\x9f", "smb://srv/share/\xe5\x86\x99\xe7\x9c\x9f",
       "smb://srv/share/%E5%86%99%E7%9C%9F"},
      {"smb://srv", nullptr, nullptr},
      {"//srv/", nullptr, nullptr},
      {"smb:///share/x", nullptr, nullptr},
      {"smb://srv:0/share", nullptr, nullptr},
      {"smb://srv:http/share", nullptr, nullptr},
      {"smb://srv/share/..", nullptr, nullptr},
      {"\\\\srv\\share\\a\\..\\..", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(IsShareAddress(c.text));
    ShareAddress address;
    bool parsed = ParseShareAddress(c.text, address);
    ASSERT_EQ(parsed, c.shown != nullptr);
    if (!parsed) continue;
    EXPECT_EQ(ShownAddress(address), c.shown);
    EXPECT_EQ(ShareUrl(address), c.url);
    // A walk's path below the folder parses back to the same folder.
    ShareAddress again;
    ASSERT_TRUE(ParseShareAddress(ShownAddress(address), again));
    EXPECT_EQ(ShownAddress(again), c.shown);
  }
  for (const char* local :
       {"/srv/share", "///srv/share", "srv/share", "./x", "smb:/srv/share", "\\srv\\x"})
    EXPECT_FALSE(IsShareAddress(local)) << local;
}

}  // namespace
}  // namespace velmora
