// Where an output goes when another user has prepared its name: links and
// files planted in a shared sticky folder, a chain of links, a file whose
// mode and owner must survive its replacement, the standard streams of a
// run that appends to a log, and temporaries that a killed run left behind.
// The batch program runs as root (as an administrator would run it) and the
// user nobody plays the other user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/error_message.h"
#include "faults/fault_support.h"
#include "platform/output_file.h"
#include "platform/text_file.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::CliCall;
using testing::CliRun;
using testing::FolderNames;
using testing::NobodyGid;
using testing::NobodyUid;
using testing::ReadBytes;
using testing::TempTree;

const std::string kVictim = "the victim's bytes\n";

// A folder like /tmp: world-writable and sticky, owned by root.
std::string MakeSharedFolder(const TempTree& tree) {
  std::string shared = tree.MakeFolder("shared");
  chmod(shared.c_str(), 01777);
  return shared;
}

void Symlink(const std::string& target, const std::string& link, bool as_nobody) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
  if (as_nobody) {
    ASSERT_EQ(lchown(link.c_str(), NobodyUid(), NobodyGid()), 0) << std::strerror(errno);
  }
}

struct TargetCase {
  const char* label;
  // Prepares the names in the tree and returns the --out operand.
  std::function<std::string(const TempTree&)> setup;
  bool refused;         // the run must refuse and leave the victim whole
  const char* named;    // what the message must name, relative to the tree
  const char* written;  // where the list must land when not refused
};

std::string Victim(const TempTree& tree) {
  std::string victim = tree.MakeFile("secret/victim", kVictim);
  chmod(victim.c_str(), 0600);
  return victim;
}

const TargetCase kTargetCases[] = {
    {"ForeignLinkInStickyFolder",
     [](const TempTree& t) {
       std::string victim = Victim(t);
       Symlink(victim, MakeSharedFolder(t) + "/out", true);
       return t.Path("shared/out");
     },
     true, "shared/out", nullptr},
    {"ForeignLinkToAFolderInStickyFolder",
     [](const TempTree& t) {
       Victim(t);
       Symlink(t.Path("secret"), MakeSharedFolder(t) + "/dir", true);
       return t.Path("shared/dir/victim");
     },
     true, "shared/dir", nullptr},
    {"OwnLinkThenForeignLinkInStickyFolder",
     [](const TempTree& t) {
       std::string victim = Victim(t);
       std::string shared = MakeSharedFolder(t);
       Symlink(victim, shared + "/second", true);
       Symlink(shared + "/second", t.Path("first"), false);
       return t.Path("first");
     },
     true, "shared/second", nullptr},
    {"ForeignFileInStickyFolder",
     [](const TempTree& t) {
       std::string planted = t.MakeFile("shared/out", kVictim);
       chmod(t.Path("shared").c_str(), 01777);
       EXPECT_EQ(chown(planted.c_str(), NobodyUid(), NobodyGid()), 0) << std::strerror(errno);
       return planted;
     },
     true, "shared/out", nullptr},
    {"OwnLinkInStickyFolder",
     [](const TempTree& t) {
       std::string real = t.MakeFile("real/list.txt", "old");
       Symlink(real, MakeSharedFolder(t) + "/out", false);
       return t.Path("shared/out");
     },
     false, nullptr, "real/list.txt"},
    {"LinkOfTheFolderOwnerInItsStickyFolder",
     [](const TempTree& t) {
       std::string real = t.MakeFile("real/list.txt", "old");
       chmod(t.Path("real").c_str(), 0777);
       chmod(real.c_str(), 0666);
       std::string shared = MakeSharedFolder(t);
       EXPECT_EQ(chown(shared.c_str(), NobodyUid(), NobodyGid()), 0) << std::strerror(errno);
       Symlink(real, shared + "/out", true);
       return t.Path("shared/out");
     },
     false, nullptr, "real/list.txt"},
    {"ForeignLinkInAnOrdinaryFolder",
     [](const TempTree& t) {
       // No sticky bit: whoever may plant a link there owns the folder's
       // names anyway, and the kernel follows it too.
       std::string real = t.MakeFile("real/list.txt", "old");
       Symlink("../real/list.txt", t.MakeFolder("plain") + "/out", true);
       return t.Path("plain/out");
     },
     false, nullptr, "real/list.txt"},
    {"RelativeLinksWithDotDot",
     [](const TempTree& t) {
       std::string real = t.MakeFile("a/b/list.txt", "old");
       t.MakeFolder("c");
       Symlink("../a/./b/../b/list.txt", t.Path("c/out"), false);
       return t.Path("c/../c/out");
     },
     false, nullptr, "a/b/list.txt"},
};

class OutputTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(OutputTargets, LinksAreFollowedOnlyWhereTheKernelGuardWould) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  const TargetCase& c = GetParam();
  TempTree tree;
  chmod(tree.root().c_str(), 0755);
  tree.MakeFile("src/a.txt", "A");
  std::string out = c.setup(tree);
  if (::testing::Test::HasFatalFailure()) return;
  CliRun run = testing::RunVelmoraCli({{"list", tree.Path("src"), "--out", out}});
  std::string line = tree.Path("src") + "   a.txt\r\n";
  if (c.refused) {
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(tree.Path(c.named)), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("他の利用者"), std::string::npos) << run.err;
    if (access(tree.Path("secret/victim").c_str(), F_OK) == 0) {
      EXPECT_EQ(ReadBytes(tree.Path("secret/victim")), kVictim);
    }
    if (access(tree.Path("shared/out").c_str(), F_OK) == 0) {
      struct stat st;
      ASSERT_EQ(lstat(tree.Path("shared/out").c_str(), &st), 0);
      if (S_ISREG(st.st_mode)) {
        EXPECT_EQ(ReadBytes(tree.Path("shared/out")), kVictim);
      }
    }
  } else {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(tree.Path(c.written)), line);
  }
}

INSTANTIATE_TEST_SUITE_P(Planted, OutputTargets, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The replaced file keeps what its owner gave it: a private list stays
// private, a file of another user stays theirs.
TEST(OutputReplace, KeepsModeOwnerAndGroupAndDropsSpecialBits) {
  TempTree tree;
  tree.MakeFile("src/a.txt", "A");
  struct Row {
    const char* name;
    mode_t mode;
    bool give_to_nobody;
    mode_t expected;
  } rows[] = {
      {"private", 0600, false, 0600},
      {"shared", 0664, false, 0664},
      {"theirs", 0640, true, 0640},
      {"setuid", 04755, false, 0755},
  };
  for (const Row& row : rows) {
    std::string path = tree.MakeFile(row.name, "old");
    chmod(path.c_str(), row.mode);
    if (row.give_to_nobody && geteuid() == 0) {
      ASSERT_EQ(chown(path.c_str(), NobodyUid(), NobodyGid()), 0) << std::strerror(errno);
    }
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    auto sink = CreateTextFile(path);
    sink->WriteLine("new");
    ASSERT_FALSE(sink->Finish()) << row.name;
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, row.expected) << row.name;
    EXPECT_EQ(after.st_uid, before.st_uid) << row.name;
    EXPECT_EQ(after.st_gid, before.st_gid) << row.name;
    EXPECT_EQ(ReadBytes(path), "new\r\n");
  }
}

// A user who may not give the file its group (not root, not a member):
// the new group gets no more than every other user.
TEST(OutputReplace, AGroupThatCannotBeKeptGetsOnlyWhatOthersGet) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make the file";
  TempTree tree;
  chmod(tree.root().c_str(), 0755);
  std::string folder = tree.MakeFolder("n");
  ASSERT_EQ(chown(folder.c_str(), NobodyUid(), NobodyGid()), 0) << std::strerror(errno);
  std::string path = tree.MakeFile("n/list", "old");
  // Group root: nobody is no member.
  ASSERT_EQ(chown(path.c_str(), NobodyUid(), 0), 0) << std::strerror(errno);
  chmod(path.c_str(), 0640);
  std::string result = testing::RunAsNobody([&] {
    auto sink = CreateTextFile(path);
    sink->WriteLine("new");
    SysError error = sink->Finish();
    return error ? SysErrorText(error) : "";
  });
  ASSERT_EQ(result, "");
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, NobodyUid());
  EXPECT_EQ(after.st_gid, NobodyGid());
  EXPECT_EQ(after.st_mode & 0777, 0600u);
}

// "--out /dev/stdout" with standard output appended to a log: the log
// keeps what it held and gets the list after it; "-" is the same stream.
TEST(OutputStreams, StandardOutputIsWrittenAsItStands) {
  TempTree tree;
  tree.MakeFile("src/a.txt", "A");
  for (const char* name : {"/dev/stdout", "-", "/dev/fd/1", "/proc/self/fd/1"}) {
    std::string log = tree.MakeFile("log", "earlier lines\n");
    // RunVelmoraCli opens stdout_path for appending, as ">>" does.
    CliCall call{{"list", tree.Path("src"), "--out", name}};
    call.stdout_path = log;
    CliRun run = testing::RunVelmoraCli(call);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(log), "earlier lines\n" + tree.Path("src") + "   a.txt\r\n") << name;
    EXPECT_EQ(FolderNames(tree.root()), (std::vector<std::string>{"log", "src"}));
  }
  CliRun run = testing::RunVelmoraCli({{"list", tree.Path("src"), "--out", "/dev/stderr"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find(tree.Path("src") + "   a.txt\r\n"), std::string::npos) << run.err;
}

// A run killed without a chance to clean up leaves its temporary; the next
// output into that folder removes it, but never one that a live run holds
// (its lock), one of another naming, one of another user, or a new one.
TEST(OutputTemporaries, ALaterRunRemovesOnlyStaleOnesOfItsOwnNaming) {
  TempTree tree;
  std::string prefix(kTempPrefix);
  std::string stale = tree.MakeFile(prefix + "stale1", "left behind");
  std::string held = tree.MakeFile(prefix + "held01", "being written");
  std::string fresh = tree.MakeFile(prefix + "fresh1", "just made");
  std::string other_name = tree.MakeFile(".velmora-notes", "the user's");
  std::string theirs = tree.MakeFile(prefix + "theirs", "another user's");
  std::int64_t old = time(nullptr) - 3600;
  for (const std::string& p : {stale, held, other_name, theirs}) testing::SetMtime(p, old);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(theirs.c_str(), NobodyUid(), NobodyGid()), 0) << std::strerror(errno);
  }
  // The lock a live run holds: an open-file-description lock conflicts
  // with the sweep's even inside one process.
  UniqueFd holder(open(held.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(holder.Valid());
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder.Get(), F_OFD_SETLK, &lock), 0);

  auto sink = CreateTextFile(tree.Path("list.txt"));
  sink->WriteLine("x");
  ASSERT_FALSE(sink->Finish());

  std::vector<std::string> expected = {prefix + "fresh1", prefix + "held01", ".velmora-notes",
                                       "list.txt"};
  if (geteuid() == 0) expected.push_back(prefix + "theirs");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderNames(tree.root()), expected);
}

// While an output is written its temporary is locked, so that a second run
// sweeping the folder cannot take it away.
TEST(OutputTemporaries, ATemporaryInUseIsLocked) {
  TempTree tree;
  std::unique_ptr<OutputFile> out;
  ASSERT_FALSE(OutputFile::Open(tree.Path("page.html"), {}, out));
  ASSERT_EQ(out->kind(), OutputFile::Kind::kReplace);
  ASSERT_EQ(out->temp_name().rfind(kTempPrefix, 0), 0u);
  UniqueFd other(openat(out->folder_fd(), out->temp_name().c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(other.Valid());
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  EXPECT_NE(fcntl(other.Get(), F_OFD_SETLK, &lock), 0);
  ASSERT_FALSE(out->Write("<html>"));
  ASSERT_FALSE(out->Commit());
  EXPECT_EQ(FolderNames(tree.root()), (std::vector<std::string>{"page.html"}));
}

// Changing the umask, even for a moment, races with every other thread
// that creates a file. A child that would be killed by any umask call
// writes each kind of output.
TEST(OutputUmask, NeverChanged) {
  TempTree tree;
  std::string existing = tree.MakeFile("existing.txt", "old");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_umask, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      _exit(3);
    for (const std::string& path : {tree.Path("new.txt"), existing}) {
      auto sink = CreateTextFile(path);
      sink->WriteLine("x");
      if (sink->Finish()) _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "no seccomp here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the writer called umask (status " << status << ")";
  EXPECT_EQ(ReadBytes(tree.Path("new.txt")), "x\r\n");
  mode_t now = umask(022);
  umask(now);
  EXPECT_EQ(StartupUmask(), now);
}

// The writer's own interface, as a library that wants a file name uses it:
// bytes written through FdPath reach the very temporary, an output dropped
// without Commit leaves the previous file and no temporary, and WriteFrom
// copies what another file holds.
TEST(OutputFileInterface, FdPathDropAndWriteFrom) {
  TempTree tree;
  std::string target = tree.MakeFile("book.xlsx", "previous");
  {
    std::unique_ptr<OutputFile> out;
    ASSERT_FALSE(OutputFile::Open(target, {}, out));
    FILE* file = std::fopen(out->FdPath().c_str(), "wb");  // truncates the temporary
    ASSERT_NE(file, nullptr);
    std::fputs("zip bytes", file);
    std::fclose(file);
    EXPECT_EQ(FolderNames(tree.root()).size(), 2u) << "the temporary beside the target";
  }  // dropped
  EXPECT_EQ(ReadBytes(target), "previous");
  EXPECT_EQ(FolderNames(tree.root()), (std::vector<std::string>{"book.xlsx"}));

  std::string staged = tree.MakeFile("staged", "staged bytes");
  std::unique_ptr<OutputFile> out;
  ASSERT_FALSE(OutputFile::Open(target, {}, out));
  UniqueFd in(open(staged.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_FALSE(out->WriteFrom(in.Get()));
  ASSERT_FALSE(out->Commit());
  EXPECT_EQ(ReadBytes(target), "staged bytes");
  EXPECT_TRUE(out->FdPath().empty()) << "nothing open after the commit";

  std::unique_ptr<OutputFile> stream;
  ASSERT_FALSE(OutputFile::Open("-", {}, stream));
  EXPECT_EQ(stream->kind(), OutputFile::Kind::kStream);
  EXPECT_EQ(stream->fd(), STDOUT_FILENO);
  EXPECT_TRUE(stream->FdPath().empty());
}

}  // namespace
}  // namespace velmora
