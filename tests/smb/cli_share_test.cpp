// velmora-cli on a share of the test's own Samba server: every listing
// command writes what it writes for the same tree read locally, but for
// the start of the paths; sign-in with a credentials file and on the
// terminal without echo; clear messages for what stops it; copies to and
// from the share, which put no copy of a changed or vanished source in
// place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "copy/copy_tools.h"
#include "faults/fault_support.h"
#include "platform/sys_error.h"
#include "smb/smb_server.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace velmora::testing {
namespace {

class CliShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Problem();
    for (const auto& [relative, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"a b/c d.txt", "12345"},
             {"a b/deep/x.htm", "<p>"},
             {"a b/deep/x.files/img.png", "png"},
             {"Case.txt", "1"},
             {"case.TXT", "22"},
             {"\xe5\x86\x99\xe7\x9c\x9f.jpg", "jpeg"},
             {"100% & [b];.txt", ""},
             {"old.txt", "old"},
         }) {
      std::string path = server_.SharePath(relative);
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path, std::ios::binary) << bytes;
      SetMtime(path, relative == "old.txt" ? 1000000000 : 1700000000);
    }
  }

  ProgramRun Cli(std::vector<std::string> args) {
    ProgramCall call;
    call.argv = {VELMORA_CLI};
    call.argv.insert(call.argv.end(), args.begin(), args.end());
    call.env = {{"HOME", server_.ClientHome()}, {"XDG_DATA_HOME", out_.Path("data")}};
    call.cwd = out_.root();
    return RunProgram(call);
  }

  std::string Credentials() { return server_.WriteCredentials(SmbServer::kPassword); }

  SmbServer server_;
  TempTree out_;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

TEST_F(CliShareTest, EveryListingIsTheLocalOneButForThePathStart) {
  const std::string port = std::to_string(server_.port());
  struct Form {
    std::string written;  // as the user writes it
    std::string shown;    // the start of paths in the output
    std::string link;     // the start of link targets in pages
  };
  const Form forms[] = {
      {server_.Address(), server_.Address(), server_.Address()},
      {"//127.0.0.1:" + port + "/files/", "//127.0.0.1:" + port + "/files", server_.Address()},
      {"\\\\127.0.0.1:" + port + "\\files", "//127.0.0.1:" + port + "/files", server_.Address()},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"list", "--days", "0", "3650", "--pattern", "*.txt;*.jpg"},
      {"tree-page"},
      {"folder-page"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + " " + std::to_string(command.size()));
    auto output = [&](const std::string& folder, bool share) {
      std::vector<std::string> args = command;
      args.insert(args.begin() + 1, folder);
      bool to_file = command[0] != "list";
      std::string file = "out.html";
      if (to_file) args.insert(args.end(), {"--out", file});
      if (share) args.insert(args.end(), {"--authentication-file", Credentials()});
      ProgramRun run = Cli(args);
      EXPECT_EQ(run.status, 0) << run.err;
      return to_file ? ReadBytes(out_.Path(file)) : run.out;
    };
    std::string local = output(server_.SharePath(), false);
    ASSERT_FALSE(local.empty());
    for (const Form& form : forms) {
      SCOPED_TRACE(form.written);
      std::string listed = output(form.written, true);
      std::string expected = Replaced(local, server_.SharePath(), "START");
      std::string got = Replaced(Replaced(listed, form.link + "/", "START/"), form.shown, "START");
      got = Replaced(got, form.link, "START");
      EXPECT_EQ(got, expected);
    }
  }
  // The sheet commands read the share as the others do.
  for (const char* command : {"folder-sheet", "tree-sheets", "list-sheet"}) {
    ProgramRun run = Cli({command, server_.Address(), "--xlsx", "book.xlsx",
                          "--authentication-file", Credentials()});
    EXPECT_EQ(run.status, 0) << command << run.err;
    EXPECT_GT(ReadBytes(out_.Path("book.xlsx")).size(), 0u) << command;
  }
}

TEST_F(CliShareTest, WhatStopsAWalkIsSaidClearly) {
  const std::string host = "smb://127.0.0.1:" + std::to_string(server_.port());
  std::string wrong = out_.MakeFile("wrong.txt", "username = velmoratest\npassword = nope\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"list", server_.Address(), "--authentication-file", wrong},
       1,
       "サーバーがサインインを受け付けませんでした"},
      {{"list", host + "/closed", "--authentication-file", Credentials()},
       1,
       "共有フォルダがアクセスを許しません"},
      {{"list", host + "/nothere", "--authentication-file", Credentials()},
       1,
       "フォルダを開けません: " + host + "/nothere: "},
      {{"list", "smb://no-such-server.invalid/files"}, 1, "そのサーバーが見つかりません"},
      {{"list", "smb://127.0.0.1:1/files"}, 1, "サーバーが接続を受け付けません"},
      {{"list", "smb://127.0.0.1/"}, 2, "共有フォルダの場所が正しくありません"},
      {{"list", "smb://velmoratest:" + std::string(SmbServer::kPassword) + "@127.0.0.1/files"},
       2,
       "利用者名やパスワードは書けません"},
      {{"list", server_.Address(), "--authentication-file", out_.Path("none")},
       1,
       "認証ファイルが読めません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ProgramRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // The password given is in no message.
    EXPECT_EQ(run.err.find(SmbServer::kPassword), std::string::npos);
  }
}

TEST_F(CliShareTest, AFolderThatCannotBeReadIsSkippedAndNamed) {
  chmod(server_.SharePath("a b/deep").c_str(), 0);
  ProgramRun run = Cli({"list", server_.Address(), "--authentication-file", Credentials()});
  chmod(server_.SharePath("a b/deep").c_str(), 0755);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("c d.txt"), std::string::npos);
  EXPECT_NE(run.err.find("飛ばしました: " + server_.Address("a b/deep")), std::string::npos)
      << run.err;
}

// velmora-cli listing the share on a terminal of its own (a pty), with no
// credentials but the user's name, so that it asks for the password.
class PromptedCli {
 public:
  PromptedCli(const SmbServer& server, const std::string& cwd) {
    pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      setenv("HOME", server.ClientHome().c_str(), 1);
      setenv("USER", SmbServer::kUser, 1);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execl(VELMORA_CLI, VELMORA_CLI, "list", server.Address().c_str(), "--out", "list.txt",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // The terminal's own side, to read its settings after the program.
    if (pid_ > 0) terminal_side_ = open(ptsname(terminal_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~PromptedCli() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (terminal_side_ >= 0) close(terminal_side_);
    if (terminal_ >= 0) close(terminal_);
  }
  bool Started() const { return pid_ > 0 && terminal_side_ >= 0; }
  pid_t pid() const { return pid_; }
  const std::string& Seen() const { return seen_; }

  // Reads what the program shows until what appears; false when it ends
  // first or shows nothing for a minute.
  bool ReadUntil(const std::string& what) {
    char buffer[256];
    while (seen_.find(what) == std::string::npos) {
      // A program that waits for ever fails the test rather than hang it.
      pollfd ready = {terminal_, POLLIN, 0};
      if (poll(&ready, 1, 60000) <= 0) return false;
      ssize_t got = read(terminal_, buffer, sizeof buffer);
      if (got <= 0) return false;
      seen_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  // Reads what the program has shown within milliseconds.
  void Drain(int milliseconds) {
    char buffer[256];
    for (pollfd ready = {terminal_, POLLIN, 0}; poll(&ready, 1, milliseconds) > 0;) {
      ssize_t got = read(terminal_, buffer, sizeof buffer);
      if (got <= 0) return;
      seen_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  bool Type(const std::string& keys) {
    return write(terminal_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }
  // The program's wait status, once it has ended (killed after a minute),
  // with all it showed read. The terminal's side stays open here, so its
  // end is never seen as an end of input.
  int Wait() {
    for (int tick = 0; tick < 600 && waitpid(pid_, &status_, WNOHANG) == 0; ++tick) Drain(100);
    if (status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
    Drain(0);
    return status_;
  }
  bool Echoes() const {
    termios settings;
    return tcgetattr(terminal_side_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }

 private:
  int terminal_ = -1;
  int terminal_side_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string seen_;
};

TEST_F(CliShareTest, ThePasswordIsAskedOnTheTerminalWithoutEcho) {
  PromptedCli cli(server_, out_.root());
  ASSERT_TRUE(cli.Started());
  ASSERT_TRUE(cli.ReadUntil("パスワード: ")) << cli.Seen();
  EXPECT_NE(cli.Seen().find(std::string("/files の ") + SmbServer::kUser), std::string::npos)
      << cli.Seen();
  EXPECT_FALSE(cli.Echoes());
  ASSERT_TRUE(cli.Type(std::string(SmbServer::kPassword) + "\n"));
  int status = cli.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cli.Seen();
  EXPECT_EQ(cli.Seen().find(SmbServer::kPassword), std::string::npos) << cli.Seen();
  EXPECT_TRUE(cli.Echoes());
  EXPECT_NE(ReadBytes(out_.Path("list.txt")).find("c d.txt"), std::string::npos);
}

TEST_F(CliShareTest, AnInterruptDuringThePromptGivesTheEchoBack) {
  struct Case {
    const char* name;
    int signal;
    bool by_key;  // Ctrl-C typed on the terminal, else kill()
  };
  for (const Case& c : {Case{"Ctrl-C", SIGINT, true}, Case{"SIGTERM", SIGTERM, false},
                        Case{"SIGHUP", SIGHUP, false}}) {
    SCOPED_TRACE(c.name);
    PromptedCli cli(server_, out_.root());
    ASSERT_TRUE(cli.Started());
    ASSERT_TRUE(cli.ReadUntil("パスワード: ")) << cli.Seen();
    ASSERT_FALSE(cli.Echoes());
    // Half a password typed, then the interrupt.
    ASSERT_TRUE(cli.Type("Kiri"));
    if (c.by_key)
      ASSERT_TRUE(cli.Type("\x03"));
    else
      ASSERT_EQ(kill(cli.pid(), c.signal), 0);
    int status = cli.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status << cli.Seen();
    EXPECT_TRUE(cli.Echoes());
    EXPECT_EQ(cli.Seen().find("Kiri"), std::string::npos) << cli.Seen();
    EXPECT_FALSE(std::filesystem::exists(out_.Path("list.txt")));
  }
}

// The files below folder (hidden ones too), each as "name bytes mtime".
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    struct stat st;
    stat(entry.path().c_str(), &st);
    // A big file by its start and size, so that a failure stays readable.
    std::string bytes = ReadBytes(entry.path());
    if (bytes.size() > 64) bytes = bytes.substr(0, 64) + "…(" + std::to_string(bytes.size()) + ")";
    files.push_back(entry.path().lexically_relative(folder).string() + " " + bytes + " " +
                    std::to_string(st.st_mtime) + " " + std::to_string(st.st_mode & 07000));
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(CliShareTest, CopiesFromAndToAShareFollowTheLocalRules) {
  // A namesake below, and a file the share's user may not read.
  std::string namesake = server_.SharePath("a b/deep/old.txt");
  std::ofstream(namesake) << "newer";
  SetMtime(namesake, 1600000000);
  std::string locked = server_.SharePath("a b/locked.txt");
  std::ofstream(locked) << "secret";
  chmod(locked.c_str(), 0);
  std::string from_local = out_.MakeFolder("from-local");
  std::string from_share = out_.MakeFolder("from-share");
  for (const char* kind : {"copy", "copy-pages"}) {
    SCOPED_TRACE(kind);
    ProgramRun local = Cli({kind, server_.SharePath(), from_local});
    ProgramRun share =
        Cli({kind, server_.Address(), from_share, "--authentication-file", Credentials()});
    // As root the local copy reads the locked file; the share's user not.
    EXPECT_EQ(share.status, 1);
    EXPECT_NE(share.err.find(server_.Address("a b/locked.txt") + ": "), std::string::npos)
        << share.err;
    EXPECT_NE(share.err.find(server_.Address("old.txt") + ": " +
                             server_.Address("a b/deep/old.txt") + " で置き換えられました"),
              std::string::npos)
        << share.err;
    std::vector<std::string> expected = FilesBelow(from_local);
    std::erase_if(expected, [](const std::string& f) { return f.starts_with("locked.txt "); });
    EXPECT_EQ(FilesBelow(from_share), expected);
  }
  EXPECT_NE(ReadBytes(out_.Path("from-share/old.txt")), "");
  EXPECT_TRUE(std::filesystem::exists(out_.Path("from-share/x.files/img.png")));

  // From a local tree into a folder on the share, then back: the same files.
  std::filesystem::create_directory(server_.SharePath("in"));
  ASSERT_TRUE(getuid() != 0 ||
              chown(server_.SharePath("in").c_str(), SmbServer::kUid, SmbServer::kUid) == 0)
      << std::strerror(errno);
  std::string tree = out_.MakeFolder("tree");
  out_.MakeFile("tree/a b.txt", "one", 1500000000);
  out_.MakeFile("tree/sub/\xe5\x86\x99.txt", "two", 1500000001);
  std::string setid = out_.MakeFile("tree/setid.sh", "#!", 1500000002);
  chmod(setid.c_str(), 06755);
  ProgramRun up =
      Cli({"copy", tree, server_.Address("in"), "--authentication-file", Credentials()});
  EXPECT_EQ(up.status, 0) << up.err;
  std::vector<std::string> arrived = FilesBelow(server_.SharePath("in"));
  EXPECT_EQ(arrived,
            (std::vector<std::string>{"a b.txt one 1500000000 0", "setid.sh #! 1500000002 0",
                                      "\xe5\x86\x99.txt two 1500000001 0"}));
}

// A local tree copied onto a share is read as the local copies read it:
// another user's link, among the listed files or in a page's companion
// folder, is not followed to a file only the runner may read; the runner's
// own link is.
TEST_F(CliShareTest, AnotherUsersLinkInALocalTreeIsNotFollowedOntoTheShare) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  std::string in = server_.SharePath("links");
  std::filesystem::create_directory(in);
  ASSERT_EQ(chown(in.c_str(), SmbServer::kUid, SmbServer::kUid), 0) << std::strerror(errno);
  std::string secret = out_.MakeFile("secret.txt", "secret");
  chmod(secret.c_str(), 0600);
  std::string tree = out_.MakeFolder("linked");
  out_.MakeFile("linked/page.htm", "<p>");
  out_.MakeFile("linked/page.files/img.png", "png");
  const uid_t nobody = 65534;
  for (const char* link :
       {"linked/theirs.htm", "linked/page.files/theirs.png", "linked/mine.htm"}) {
    std::string path = out_.Path(link);
    ASSERT_EQ(symlink(secret.c_str(), path.c_str()), 0) << link;
    if (!std::string(link).ends_with("mine.htm")) {
      ASSERT_EQ(lchown(path.c_str(), nobody, nobody), 0);
    }
  }
  ProgramRun run =
      Cli({"copy-pages", tree, server_.Address("links"), "--authentication-file", Credentials()});
  EXPECT_EQ(run.status, 1);
  for (const char* link : {"linked/theirs.htm", "linked/page.files/theirs.png"})
    EXPECT_NE(
        run.err.find(out_.Path(link) + ": リンクが他の利用者のものなので、たどりませんでした"),
        std::string::npos)
        << run.err;
  std::vector<std::string> arrived;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(in))
    if (entry.is_regular_file())
      arrived.push_back(entry.path().lexically_relative(in).string() + " " +
                        ReadBytes(entry.path()));
  std::sort(arrived.begin(), arrived.end());
  EXPECT_EQ(arrived, (std::vector<std::string>{"mine.htm secret", "page.files/img.png png",
                                               "page.htm <p>"}));
}

// A source that changes or goes while a copy runs, in each direction: the
// moment a file is first read (by the server for a share's file, by the
// program for a local one) the test changes it, or removes the file listed
// after it. A copy that matches no state of its source, or whose source
// went while it was read, is named as changed; a source gone before its
// copy is named as missing. The program exits 1, the other file is
// copied, the destination keeps its earlier file and holds no temporary.
TEST_F(CliShareTest, ASourceChangedOrGoneDuringTheCopyIsNamedAndNotPutInPlace) {
  enum class Fault { kTruncated, kRewritten, kRemovedWhileRead, kRemovedBeforeItsCopy };
  const char* fault_names[] = {"truncated", "rewritten", "removed while read",
                               "removed before its copy"};
  struct Case {
    bool from_share;
    bool to_share;
    Fault fault;
  };
  std::vector<Case> cases;
  for (auto [from_share, to_share] : {std::pair{true, false}, {false, true}, {true, true}})
    for (Fault fault : {Fault::kTruncated, Fault::kRewritten, Fault::kRemovedWhileRead,
                        Fault::kRemovedBeforeItsCopy})
      cases.push_back({from_share, to_share, fault});
  int n = 0;
  for (const Case& c : cases) {
    std::string id = std::to_string(n++);
    SCOPED_TRACE(std::string(c.from_share ? "share" : "local") + " to " +
                 (c.to_share ? "share, " : "local, ") + fault_names[static_cast<int>(c.fault)]);
    // The source: a small file listed first, a bigger one after it.
    std::string source_folder =
        c.from_share ? server_.SharePath("src" + id) : out_.Path("src" + id);
    std::filesystem::create_directory(source_folder);
    std::string first = source_folder + "/a.txt";
    std::string big = source_folder + "/b.bin";
    std::ofstream(first, std::ios::binary) << "first";
    std::ofstream(big, std::ios::binary) << std::string(4 << 20, 'b');
    SetMtime(first, 1700000000);
    SetMtime(big, 1700000000);
    // The destination, holding an earlier copy of the bigger file.
    std::string dest_folder = c.to_share ? server_.SharePath("dest" + id) : out_.Path("dest" + id);
    std::filesystem::create_directory(dest_folder);
    std::ofstream(dest_folder + "/b.bin", std::ios::binary) << "earlier copy";
    SetMtime(dest_folder + "/b.bin", 1600000000);
    if (c.to_share) {
      ASSERT_TRUE(getuid() != 0 ||
                  chown(dest_folder.c_str(), SmbServer::kUid, SmbServer::kUid) == 0)
          << std::strerror(errno);
      ASSERT_TRUE(getuid() != 0 ||
                  chown((dest_folder + "/b.bin").c_str(), SmbServer::kUid, SmbServer::kUid) == 0)
          << std::strerror(errno);
    }
    std::vector<std::string> earlier = FilesBelow(dest_folder);

    auto change = [&, fault = c.fault] {
      if (fault == Fault::kTruncated) {
        ASSERT_EQ(truncate(big.c_str(), 1 << 20), 0) << std::strerror(errno);
      } else if (fault == Fault::kRewritten) {
        UniqueFd fd(open(big.c_str(), O_WRONLY | O_CLOEXEC));
        std::string bytes(4096, 'r');
        (void)!pwrite(fd.Get(), bytes.data(), bytes.size(), 0);
      } else {
        unlink(big.c_str());
      }
    };
    ReadTrap trap(c.fault == Fault::kRemovedBeforeItsCopy ? first : big, change);
    if (!trap.ok()) GTEST_SKIP() << trap.error();
    std::string from = c.from_share ? server_.Address("src" + id) : source_folder;
    std::string to = c.to_share ? server_.Address("dest" + id) : dest_folder;
    ProgramRun run = Cli({"copy", from, to, "--authentication-file", Credentials()});
    EXPECT_TRUE(trap.Sprung());
    EXPECT_EQ(run.status, 1) << run.err;
    std::string named = (c.from_share ? server_.Address("src" + id + "/b.bin") : big) + ": " +
                        (c.fault == Fault::kRemovedBeforeItsCopy
                             ? ErrorText(ENOENT)
                             : std::string("コピーしている間に変わったので、コピーしませんでした"));
    EXPECT_NE(run.err.find(std::string(kCopyFailMessage) + "（1 件）\n" + named + "\n"),
              std::string::npos)
        << run.err;
    earlier.insert(earlier.begin(), "a.txt first 1700000000 0");
    EXPECT_EQ(FilesBelow(dest_folder), earlier);
  }
}
}  // namespace
}  // namespace velmora::testing
