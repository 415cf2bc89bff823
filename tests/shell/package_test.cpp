// The Debian packages as cpack makes them: lintian finds nothing to warn
// about in either, the batch program's package holds no window libraries,
// and both unpack into a scratch folder from which the batch program runs.
#include <dirent.h>
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::ProgramRun;
using testing::ReadBytes;
using testing::RunArgv;
using testing::TempTree;

std::string Field(const std::string& deb, const std::string& field) {
  return RunArgv({"dpkg-deb", "-f", deb, field}).out;
}

TEST(Package, BothPackagesUnpackAndTheBatchProgramRunsFromThere) {
  TempTree tree;
  std::string out = tree.MakeFolder("out");
  ProgramRun r = RunArgv(
      {"cpack", "-G", "DEB", "--config", VELMORA_BUILD_DIR "/CPackConfig.cmake", "-B", out}, out);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string cli = out + "/packages/velmora-cli_" VELMORA_VERSION "_amd64.deb";
  std::string window = out + "/packages/velmora_" VELMORA_VERSION "_amd64.deb";
  ASSERT_EQ(Field(cli, "Package"), "velmora-cli\n");

  // Any error or warning fails; the lines are shown.
  std::vector<std::string> lintian = {"lintian", "--fail-on", "error,warning", cli};
  if (std::string(VELMORA_WITH_WINDOW) == "ON") lintian.push_back(window);
  r = RunArgv(lintian);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("E: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("W: "), std::string::npos) << r.out;

  std::string cli_depends = Field(cli, "Depends");
  EXPECT_NE(cli_depends.find("libc6"), std::string::npos) << cli_depends;
  for (const char* absent : {"libqt6widgets", "libqt6gui", "webengine"})
    EXPECT_EQ(cli_depends.find(absent), std::string::npos) << absent << " in " << cli_depends;

  if (std::string(VELMORA_LOADED_MODULES) != "") {
    // The office is loaded only for a sheet command: suggested, not depended on.
    EXPECT_EQ(cli_depends.find("libuno"), std::string::npos) << cli_depends;
    EXPECT_NE(Field(cli, "Suggests").find("libreoffice-calc"), std::string::npos);
  }

  std::string root = tree.MakeFolder("root");
  ASSERT_EQ(RunArgv({"dpkg", "-x", cli, root}).status, 0);
  for (const char* path :
       {"/usr/bin/velmora-cli", "/usr/share/man/man1/velmora-cli.1.gz",
        "/usr/share/man/ja/man1/velmora-cli.1.gz",
        "/usr/share/bash-completion/completions/velmora-cli",
        "/usr/share/zsh/vendor-completions/_velmora-cli",
        "/usr/share/fish/vendor_completions.d/velmora-cli.fish",
        "/usr/share/doc/velmora-cli/copyright", "/usr/share/doc/velmora-cli/changelog.gz"})
    EXPECT_EQ(access((root + path).c_str(), R_OK), 0) << path;
  // The share readers, found from the program's own folder.
  EXPECT_EQ(access((root + "/usr/lib/velmora/velmora-share-reader").c_str(), X_OK), 0);

  // The installed page is what man shows.
  r = RunArgv({"man", "-l", root + "/usr/share/man/man1/velmora-cli.1.gz"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("one-file-system"), std::string::npos) << r.out;

  r = RunArgv({root + "/usr/bin/velmora-cli", "--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "velmora-cli " VELMORA_VERSION "\n");
  tree.MakeFile("T/a.htm");
  r = RunArgv({root + "/usr/bin/velmora-cli", "list", tree.Path("T")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, tree.Path("T") + "   a.htm\r\n");

  if (std::string(VELMORA_WITH_WINDOW) != "ON") return;
  EXPECT_EQ(Field(window, "Package"), "velmora\n");
  std::string window_depends = Field(window, "Depends");
  EXPECT_NE(window_depends.find("libqt6widgets6"), std::string::npos);
  // Without a Japanese font every text of the window is an empty box.
  EXPECT_NE(window_depends.find("fonts-ipafont-gothic"), std::string::npos) << window_depends;
  std::string window_root = tree.MakeFolder("window");
  ASSERT_EQ(RunArgv({"dpkg", "-x", window, window_root}).status, 0);
  std::string share = window_root + "/usr/share";
  for (std::string path :
       {"/usr/bin/velmora", "/usr/share/applications/io.github.velmora.Velmora.desktop",
        "/usr/share/metainfo/io.github.velmora.Velmora.metainfo.xml",
        "/usr/share/icons/hicolor/scalable/apps/io.github.velmora.Velmora.svg",
        "/usr/share/icons/hicolor/48x48/apps/io.github.velmora.Velmora.png",
        "/usr/share/icons/hicolor/256x256/apps/io.github.velmora.Velmora.png",
        "/usr/share/man/man1/velmora.1.gz", "/usr/share/velmora/VELMORA.html"})
    EXPECT_EQ(access((window_root + path).c_str(), R_OK), 0) << path;
  r = RunArgv({"appstreamcli", "validate", "--no-net",
               share + "/metainfo/io.github.velmora.Velmora.metainfo.xml"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
}  // namespace velmora
