// The desktop entry and the AppStream data pass their validators, and the
// icon is drawn at every size the theme gets.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::ProgramRun;
using testing::ReadBytes;
using testing::RunArgv;

TEST(Desktop, EntryAndMetainfoPassTheirValidators) {
  std::string entry = std::string(VELMORA_DESKTOP_SOURCE) + "/io.github.velmora.Velmora.desktop";
  ProgramRun r = RunArgv({"desktop-file-validate", entry});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Silence is required as well, since the validator can print a remark and still exit 0.
  EXPECT_EQ(r.out + r.err, "");
  std::string text = ReadBytes(entry);
  // The newlines on both sides pin a whole line, so a longer key ending in "Exec" or an extra
  // argument doesn't match.
  for (const char* line : {"\nExec=velmora %f\n", "\nIcon=io.github.velmora.Velmora\n",
                           "\nMimeType=inode/directory;\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  std::string metainfo =
      std::string(VELMORA_DESKTOP_BUILT) + "/io.github.velmora.Velmora.metainfo.xml";
  // --no-net keeps the result independent of whether the links in the data can be reached.
  r = RunArgv({"appstreamcli", "validate", "--no-net", metainfo});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string xml = ReadBytes(metainfo);
  // The closing quote is part of the search, so a version that merely begins with this one doesn't
  // pass.
  EXPECT_NE(xml.find("<release version=\"" VELMORA_VERSION "\""), std::string::npos);
  EXPECT_NE(xml.find("<launchable type=\"desktop-id\">io.github.velmora.Velmora.desktop<"),
            std::string::npos);
}

TEST(Desktop, IconIsDrawnAtEveryThemeSize) {
  for (const char* size : {"48", "64", "128", "256"}) {
    std::string png =
        std::string(VELMORA_DESKTOP_BUILT) + "/icons/" + size + "/io.github.velmora.Velmora.png";
    ProgramRun r = RunArgv({"file", "-b", png});
    // rfind from position 0 tests only the start of the text: for "48" it must begin "PNG image
    // data, 48 x 48". The status isn't checked, as a missing icon gives another text and fails
    // here.
    EXPECT_EQ(r.out.rfind("PNG image data, " + std::string(size) + " x " + size, 0), 0u)
        << png << ": " << r.out;
  }
}

}  // namespace
}  // namespace velmora
