// The share's file system against a real Samba server: a tree with awkward
// names lists as the same tree does locally, sign-in failures and the
// prompt, refusing and missing shares, folders that go or change while a
// walk reads them, and a server that stops answering.
#include "platform/smb/smb_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/session.h"
#include "output/all_file_list.h"
#include "platform/smb/share_readers.h"
#include "platform/text_file.h"
#include "smb/smb_server.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::SmbServer;
using namespace std::chrono_literals;

class SmbFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Problem();
    // The client reads the test's configuration, never the machine's.
    setenv("HOME", server_.ClientHome().c_str(), 1);
  }

  static SmbOptions SignedIn(std::string password = SmbServer::kPassword) {
    SmbOptions options;
    options.credentials = ShareCredentials{SmbServer::kUser, std::move(password), ""};
    options.timeout_ms = 2000;
    return options;
  }

  std::string MakeFile(const std::string& relative, const std::string& bytes,
                       std::int64_t mtime = 1700000000) {
    std::string path = server_.SharePath(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    testing::SetMtime(path, mtime);
    return path;
  }

  SmbServer server_;
};

// The list of the tree at start as the walk writes it.
std::string ListOf(FileSystem& fs, const std::string& start, unsigned threads, SkipList* skips) {
  testing::TempTree out;
  Session session(fs);
  session.walk.threads = threads;
  EXPECT_EQ(session.view.SetDir1Folder(start), 0) << start;
  session.view.SetStrFilterText("*.*");
  SkipList unwritable;
  auto sink = CreateTextFile(out.Path("list.txt"));
  WriteTreeList(session, *sink, unwritable);
  EXPECT_FALSE(sink->Finish());
  if (skips != nullptr) *skips = session.skips;
  return testing::ReadBytes(out.Path("list.txt"));
}

// Every start of a path replaced, so that lists of two places compare.
std::string WithStart(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

TEST_F(SmbFileSystemTest, AwkwardTreeListsAsTheSameTreeDoesLocally) {
  MakeFile("a b/c d.txt", "12345", 1600000000);
  MakeFile("a b/deep/x.txt", "x");
  MakeFile("Case.txt", "1");
  MakeFile("case.TXT", "22");
  MakeFile("\xe5\x86\x99\xe7\x9c\x9f.jpg", "jpeg");
  MakeFile("100%.txt", "");
  MakeFile("empty/.hidden", "h");
  for (const auto& form :
       {server_.Address(), "//127.0.0.1:" + std::to_string(server_.port()) + "/files"}) {
    SCOPED_TRACE(form);
    for (unsigned threads : {1u, 4u}) {
      SmbFileSystem fs(SignedIn());
      SkipList skips;
      std::string listed = ListOf(fs, form, threads, &skips);
      EXPECT_TRUE(skips.empty());
      EXPECT_EQ(WithStart(listed, form, "START"),
                WithStart(ListOf(RealFileSystem(), server_.SharePath(), threads, nullptr),
                          server_.SharePath(), "START"));
      EXPECT_NE(listed.find("Case.txt"), std::string::npos);
      EXPECT_NE(listed.find("case.TXT"), std::string::npos);
    }
  }
  SmbFileSystem fs(SignedIn());
  FileStat stat;
  ASSERT_EQ(fs.StatFile(server_.Address("a b/c d.txt"), stat), 0);
  EXPECT_EQ(stat.size, 5);
  EXPECT_EQ(stat.modified_sec, 1600000000);
  EXPECT_EQ(fs.StatFile(server_.Address("a b/deep"), stat), EINVAL);
  EXPECT_EQ(fs.StatFile(server_.Address("a b/none.txt"), stat), ENOENT);
  // Names of different case are different files, each read as itself.
  std::string bytes;
  ASSERT_EQ(fs.ReadFile(server_.Address("case.TXT"), bytes), 0);
  EXPECT_EQ(bytes, "22");
}

TEST_F(SmbFileSystemTest, NamesTheShareCannotCarryAreShownAsTheShareGivesThem) {
  // A line break or a byte that is not UTF-8 in a name on the server's
  // disk: the share either leaves the file out or gives it another name;
  // whatever it gives is listed, and nothing fails.
  MakeFile("line\nbreak.txt", "a");
  MakeFile("bad\xff.txt", "b");
  MakeFile("plain.txt", "c");
  SmbFileSystem fs(SignedIn());
  std::vector<FolderEntry> entries;
  ASSERT_EQ(fs.ReadFolder(server_.Address(), entries), 0);
  ASSERT_FALSE(entries.empty());
  for (const FolderEntry& entry : entries) {
    EXPECT_EQ(entry.name.find('\n'), std::string::npos);
    FileStat stat;
    EXPECT_EQ(fs.StatFile(server_.Address() + "/" + entry.name, stat), 0) << entry.name;
  }
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                          [](const FolderEntry& e) { return e.name == "plain.txt"; }));
}

TEST_F(SmbFileSystemTest, SignInFailuresAndThePrompt) {
  MakeFile("f.txt", "f");
  std::vector<FolderEntry> entries;
  {
    SmbFileSystem fs(SignedIn("wrong"));
    EXPECT_EQ(fs.ReadFolder(server_.Address(), entries), kShareSignInRefused);
  }
  {
    // Refused once, then the prompt's password is used; the prompt names
    // the share and the user, and is asked only once.
    SmbOptions options = SignedIn("wrong");
    std::vector<std::string> asked;
    options.prompt = [&](const std::string& share, const std::string& user) {
      asked.push_back(share + " " + user);
      return std::optional<std::string>(SmbServer::kPassword);
    };
    SmbFileSystem fs(options);
    EXPECT_EQ(fs.ReadFolder(server_.Address(), entries), 0);
    EXPECT_EQ(fs.ReadFolder(server_.Address(), entries), 0);
    EXPECT_EQ(asked, std::vector<std::string>{"127.0.0.1:" + std::to_string(server_.port()) +
                                              "/files " + SmbServer::kUser});
  }
  {
    // A prompt that keeps giving wrong passwords is asked a few times.
    SmbOptions options = SignedIn("wrong");
    int asked = 0;
    options.prompt = [&](const std::string&, const std::string&) {
      ++asked;
      return std::optional<std::string>("still wrong");
    };
    SmbFileSystem fs(options);
    EXPECT_EQ(fs.ReadFolder(server_.Address(), entries), kShareSignInRefused);
    EXPECT_EQ(asked, SmbFileSystem::kMaxPrompts);
  }
  {
    // The credentials file as smbclient takes it.
    ShareCredentials read;
    ASSERT_EQ(ReadCredentialsFile(server_.WriteCredentials(SmbServer::kPassword), read), 0);
    SmbOptions options;
    options.credentials = read;
    SmbFileSystem fs(options);
    EXPECT_EQ(fs.ReadFolder(server_.Address(), entries), 0);
  }
}

TEST_F(SmbFileSystemTest, RefusingMissingAndUnknownPlaces) {
  SmbFileSystem fs(SignedIn());
  std::string host = "smb://127.0.0.1:" + std::to_string(server_.port());
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {host + "/closed", EACCES},
      {host + "/nosuchshare", ENOENT},
      {server_.Address("nosuchfolder"), ENOENT},
      {"smb://no-such-server.invalid/files", kShareServerUnknown},
      {"smb://srv", EINVAL},
  };
  for (const Case& c : cases) {
    std::vector<FolderEntry> entries;
    EXPECT_EQ(fs.ReadFolder(c.path, entries), c.error) << c.path;
    HeldFolder held;
    EXPECT_EQ(fs.OpenHeld(c.path, held).error, c.error) << c.path;
  }
}

TEST_F(SmbFileSystemTest, FoldersThatGoOrChangeDuringAWalk) {
  MakeFile("keep/a.txt", "a");
  MakeFile("gone/b.txt", "b");
  MakeFile("swapped/c.txt", "c");
  SmbFileSystem fs(SignedIn());
  HeldFolder start;
  ASSERT_FALSE(fs.OpenHeld(server_.Address(), start));
  std::vector<FolderEntry> entries;
  ASSERT_FALSE(fs.ReadHeld(start, entries));
  ASSERT_EQ(entries.size(), 3u);
  std::filesystem::remove_all(server_.SharePath("gone"));
  std::filesystem::rename(server_.SharePath("swapped"), server_.SharePath("old"));
  std::filesystem::create_directory(server_.SharePath("swapped"));
  for (const FolderEntry& entry : entries) {
    HeldFolder sub;
    ASSERT_FALSE(fs.OpenHeldSubfolder(start, entry.name, entry.id, sub));
    std::vector<FolderEntry> below;
    int expected = entry.name == "gone" ? ENOENT : entry.name == "swapped" ? ESTALE : 0;
    EXPECT_EQ(fs.ReadHeld(sub, below).error, expected) << entry.name;
    EXPECT_EQ(below.empty(), expected != 0);
  }
  // The whole share taken away: the next read fails, naming the folder.
  std::filesystem::rename(server_.SharePath(), server_.SharePath() + "-away");
  HeldFolder keep;
  ASSERT_FALSE(fs.OpenHeldSubfolder(start, "keep", {}, keep));
  SysError error = fs.ReadHeld(keep, entries);
  EXPECT_TRUE(error);
  EXPECT_EQ(error.path, server_.Address("keep"));
  std::filesystem::rename(server_.SharePath() + "-away", server_.SharePath());
}

TEST_F(SmbFileSystemTest, AServerThatStopsAnsweringEndsTheReadWithAMessage) {
  MakeFile("d/f.txt", "f");
  SmbFileSystem fs(SignedIn());
  std::vector<FolderEntry> entries;
  ASSERT_EQ(fs.ReadFolder(server_.Address(), entries), 0);
  server_.Pause();
  EXPECT_EQ(fs.ReadFolder(server_.Address("d"), entries), kShareNoAnswer);
  server_.Resume();
  // A connection that was dropped (a server that ends idle connections,
  // a restart) is made again, without a failed read.
  for (int round = 0; round < 2; ++round) {
    server_.DropConnections();
    EXPECT_EQ(fs.ReadFolder(server_.Address("d"), entries), 0) << round;
  }
}

// The processes of this test that run the share reader program.
std::vector<pid_t> ReaderProcesses() {
  std::vector<pid_t> found;
  std::string program = std::filesystem::canonical(ShareReaderProgram()).string();
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path() / "exe", error).string() != program) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid, command, state;
    pid_t parent = 0;
    stat >> pid >> command >> state >> parent;
    if (parent == getpid()) found.push_back(std::stoi(name));
  }
  return found;
}

TEST_F(SmbFileSystemTest, AThreadsLastFolderAnswersItsStatsWhateverOtherThreadsRead) {
  // A walk's reader reads a folder, then asks for its files' facts: many
  // folders read meanwhile by other readers must not make it ask the
  // server again (for a folder of a million files, once for each file).
  // The server is paused before the stats, so that any request would fail.
  for (int i = 0; i < 20; ++i) MakeFile("big/f" + std::to_string(i) + ".txt", std::to_string(i));
  constexpr int kOthers = 300;  // more folders than are kept for any thread
  for (int i = 0; i < kOthers; ++i) MakeFile("small/" + std::to_string(i) + "/s.txt", "s");
  SmbFileSystem fs(SignedIn());
  std::vector<FolderEntry> entries;
  ASSERT_EQ(fs.ReadFolder(server_.Address("big"), entries), 0);
  std::vector<std::thread> others;
  std::atomic<int> failed{0};
  for (int t = 0; t < 8; ++t) {
    others.emplace_back([&, t] {
      std::vector<FolderEntry> below;
      for (int i = t; i < kOthers; i += 8)
        if (fs.ReadFolder(server_.Address("small/" + std::to_string(i)), below) != 0) ++failed;
    });
  }
  for (std::thread& thread : others) thread.join();
  ASSERT_EQ(failed.load(), 0);
  server_.Pause();
  for (int i = 0; i < 20; ++i) {
    FileStat stat;
    EXPECT_EQ(fs.StatFile(server_.Address("big/f" + std::to_string(i) + ".txt"), stat), 0) << i;
    EXPECT_EQ(stat.size, static_cast<std::int64_t>(std::to_string(i).size()));
  }
  server_.Resume();
}

TEST_F(SmbFileSystemTest, ReadsWaitingOnASilentServerSideBySideAreAbandonedTogether) {
  // Three folders read at once by three readers while the server does not
  // answer: each read waits in a reader of its own, and AbandonWaits ends
  // them all (a read made one at a time in the program could not be
  // ended). The readers carry no password where other processes see it.
  for (const char* folder : {"d1", "d2", "d3"}) MakeFile(std::string(folder) + "/f.txt", "f");
  SmbOptions options = SignedIn();
  options.timeout_ms = 120000;  // only AbandonWaits ends the reads
  SmbFileSystem fs(options);
  std::vector<FolderEntry> entries;
  ASSERT_EQ(fs.ReadFolder(server_.Address(), entries), 0);
  server_.Pause();
  std::atomic<int> done{0};
  std::vector<int> errors(3, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&, i] {
      std::vector<FolderEntry> below;
      errors[i] = fs.ReadFolder(server_.Address("d" + std::to_string(i + 1)), below);
      ++done;
    });
  }
  std::vector<pid_t> readers;
  while ((readers = ReaderProcesses()).size() < 3) std::this_thread::sleep_for(10ms);
  for (pid_t reader : readers) {
    for (const char* file : {"cmdline", "environ"}) {
      std::string bytes = testing::ReadBytes("/proc/" + std::to_string(reader) + "/" + file);
      EXPECT_EQ(bytes.find(SmbServer::kPassword), std::string::npos) << file;
    }
  }
  // A read not yet sent when AbandonWaits is called waits on: called
  // until every read has ended.
  while (done.load() < 3) {
    fs.AbandonWaits();
    std::this_thread::sleep_for(50ms);
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(errors, std::vector<int>(3, ECANCELED));
  server_.Resume();
  // Later reads start readers again.
  ASSERT_EQ(fs.ReadFolder(server_.Address("d2"), entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "f.txt");
}

TEST_F(SmbFileSystemTest, ReadersGoWithTheFileSystem) {
  MakeFile("d/f.txt", "f");
  std::vector<pid_t> readers;
  {
    SmbFileSystem fs(SignedIn());
    EXPECT_EQ(ListOf(fs, server_.Address(), 4, nullptr).empty(), false);
    readers = ReaderProcesses();
    EXPECT_FALSE(readers.empty());
  }
  // Ended and waited for: no process is left, not even a zombie.
  for (pid_t reader : readers)
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(reader)));
}

TEST_F(SmbFileSystemTest, AnIdleReaderEndsAndTheNextReadStartsAnother) {
  // A window may stay open for days: its readers' connections do not.
  MakeFile("d/f.txt", "f");
  SmbOptions options = SignedIn();
  options.reader_idle_ms = 200;
  SmbFileSystem fs(options);
  std::vector<FolderEntry> entries;
  ASSERT_EQ(fs.ReadFolder(server_.Address(), entries), 0);
  ASSERT_EQ(fs.ReadFolder(server_.Address("d"), entries), 0);
  ASSERT_FALSE(ReaderProcesses().empty());
  while (!ReaderProcesses().empty()) std::this_thread::sleep_for(50ms);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(fs.ReadFolder(server_.Address("d"), entries), 0) << i;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "f.txt");
  }
  EXPECT_EQ(ReaderProcesses().size(), 1u);
}

TEST_F(SmbFileSystemTest, WithoutAReaderTheProgramReadsTheShareItself) {
  MakeFile("a b/c d.txt", "12345");
  MakeFile("a b/deep/x.txt", "x");
  MakeFile("top.txt", "t");
  SmbFileSystem with_readers(SignedIn());
  const std::string expected = ListOf(with_readers, server_.Address(), 4, nullptr);
  // A program that is not there, and one that ends without answering.
  for (const char* program : {"/nonexistent/velmora-share-reader", "/bin/true"}) {
    SCOPED_TRACE(program);
    SmbOptions options = SignedIn();
    options.reader_program = program;
    SmbFileSystem fs(options);
    SkipList skips;
    EXPECT_EQ(ListOf(fs, server_.Address(), 4, &skips), expected);
    EXPECT_TRUE(skips.empty());
  }
}

TEST_F(SmbFileSystemTest, FilesWrittenWholeAndFolderMade) {
  SmbFileSystem fs(SignedIn());
  ASSERT_EQ(fs.MakeFolder(server_.Address("new")), 0);
  EXPECT_EQ(fs.MakeFolder(server_.Address("new")), EEXIST);
  EXPECT_TRUE(fs.IsRealFolder(server_.Address("new")));
  ASSERT_EQ(fs.WriteFile(server_.Address("new/a b.txt"), "bytes", 1500000000), 0);
  ASSERT_EQ(fs.WriteFile(server_.Address("new/a b.txt"), "other", 1500000000), 0);
  EXPECT_EQ(testing::ReadBytes(server_.SharePath("new/a b.txt")), "other");
  struct stat st;
  ASSERT_EQ(stat(server_.SharePath("new/a b.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1500000000);
  EXPECT_TRUE(fs.FolderHoldsData(server_.Address("new")));
  // Nothing but the file itself is left in the folder.
  std::vector<FolderEntry> entries;
  ASSERT_EQ(fs.ReadFolder(server_.Address("new"), entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "a b.txt");
  // A source that is gone is an error, and no empty copy.
  std::string bytes = "left";
  EXPECT_EQ(fs.ReadFile(server_.Address("new/none.txt"), bytes), ENOENT);
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace velmora
