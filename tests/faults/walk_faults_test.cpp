// Walks over trees that fight back: folders that cannot be read or entered,
// folders and files that vanish while the walk runs, links that lead back up
// the tree, a tree deeper than the path limit, very wide folders, names
// with bytes no other tool expects, FIFOs, sockets and devices, and file
// times and sizes at the edges.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "copy/copy_tools.h"
#include "core/walk.h"
#include "faults/fault_support.h"
#include "output/all_file_list.h"
#include "output/html_page.h"
#include "platform/sys_error.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::FolderNames;
using testing::ReadBytes;
using testing::StartSession;
using testing::TempTree;

// The list entries as "folder|name" lines, and the skips as "path: reason".
std::string Entries(const AllFileList& list) {
  std::string text;
  for (std::size_t i = 0; i < list.Count(); ++i)
    text += std::string(list.Folder(i)) + "|" + std::string(list.Name(i)) + "\n";
  return text;
}
std::string Skips(const SkipList& skips) {
  std::string text;
  for (const Skip& skip : skips.items()) text += skip.path + ": " + skip.reason + "\n";
  return text;
}

// The batch program run with args and HOME (and the XDG folders) below home.
testing::CliRun Cli(std::vector<std::string> args, const std::string& home, bool as_nobody = false,
                    int max_open_files = 0) {
  testing::CliCall call;
  call.args = std::move(args);
  call.home = home;
  call.as_nobody = as_nobody;
  call.max_open_files = max_open_files;
  return testing::RunVelmoraCli(call);
}

// A program run as a user runs it.
testing::ProgramRun Program(std::vector<std::string> argv,
                            std::vector<std::pair<std::string, std::string>> env = {}) {
  testing::ProgramCall call;
  call.argv = std::move(argv);
  call.env = std::move(env);
  return testing::RunProgram(call);
}

// ---------------------------------------------------------------------------
// Folders that cannot be read or entered. Each is met by the user nobody,
// since root ignores permission bits: 000 and 600 on the user's own folder
// (600 can be read but not entered, so not one of its files' facts can be
// had), 711 on another user's folder (it can be entered but not read).

struct LockedCase {
  const char* label;
  mode_t mode;
  bool owned_by_user;
};
// Shown by its label, not as a dump of its bytes.
void PrintTo(const LockedCase& c, std::ostream* os) { *os << c.label; }

class UnreadableFolder : public ::testing::TestWithParam<LockedCase> {};

TEST_P(UnreadableFolder, IsSkippedNamedAndTheWalkGoesOn) {
  const LockedCase& c = GetParam();
  if (!c.owned_by_user && geteuid() != 0)
    GTEST_SKIP() << "only root can give a folder to another user";
  TempTree tree;
  tree.MakeFile("a/a.txt", "a");
  tree.MakeFile("locked/x.txt", "x");
  tree.MakeFile("locked/sub/y.txt", "y");
  std::filesystem::create_symlink("../a/a.txt", tree.Path("locked/link.txt"));
  tree.MakeFile("z/z.txt", "z");
  testing::GiveToNobody(tree.root());
  if (!c.owned_by_user) {
    ASSERT_EQ(lchown(tree.Path("locked").c_str(), 0, 0), 0) << std::strerror(errno);
  }
  chmod(tree.Path("locked").c_str(), c.mode);

  std::string root = tree.root();
  std::string result = testing::RunAsNobody([&] {
    Session session;
    StartSession(session, root);
    AllFileList list;
    ListTree(session, list);
    return Entries(list) + "--\n" + Skips(session.skips) + "--\n" + session.view.Dir1Path() + "\n" +
           session.skips.Message();
  });
  ASSERT_NE(result[0], '!') << result;
  std::string expected = root + "/a|a.txt\n" + root + "/z|z.txt\n--\n" + root +
                         "/locked: " + ErrorText(EACCES) + "\n--\n" + root + "\n";
  EXPECT_EQ(result.substr(0, expected.size()), expected);
  EXPECT_NE(result.find("1 件"), std::string::npos) << result;
}

INSTANTIATE_TEST_SUITE_P(Modes, UnreadableFolder,
                         ::testing::Values(LockedCase{"mode000", 0000, true},
                                           LockedCase{"mode600", 0600, true},
                                           LockedCase{"mode711OfAnotherUser", 0711, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Folders and files that vanish while the walk runs.

TEST(VanishingDuringAWalk, AFolderRemovedBetweenTwoFoldersIsSkippedAndNamed) {
  TempTree tree;
  tree.MakeFile("a/a.txt");
  tree.MakeFile("b/deep/b.txt");
  tree.MakeFile("c/c.txt");
  Session session;
  StartSession(session, tree.root());
  // Removed while the walk runs: the one-thread walk reads b only when it
  // enters it (a reader thread may have read it ahead).
  session.walk.threads = 1;
  std::vector<std::string> visited;
  Walk(session, tree.root(), YieldPlace::kAfterEnter, [&](const std::string& p) {
    visited.push_back(p);
    if (p == tree.Path("a")) std::filesystem::remove_all(tree.Path("b"));
  });
  EXPECT_EQ(visited, (std::vector<std::string>{tree.root(), tree.Path("a"), tree.Path("c")}));
  EXPECT_EQ(Skips(session.skips), tree.Path("b") + ": " + ErrorText(ENOENT) + "\n");
  EXPECT_EQ(session.view.Dir1Path(), tree.root());
}

TEST(VanishingDuringAWalk, AFileRemovedAfterItsFolderWasReadIsSkippedAndNamed) {
  TempTree tree;
  tree.MakeFile("a/gone.txt");
  tree.MakeFile("a/kept.txt");
  tree.MakeFile("c/c.txt");
  Session session;
  StartSession(session, tree.root());
  // The list walk yields after reading a folder and before its action; the
  // one-thread walk reads the files' facts in the action.
  session.walk.threads = 1;
  session.yield = [&] {
    if (session.view.Dir1Path() == tree.Path("a")) std::filesystem::remove(tree.Path("a/gone.txt"));
  };
  AllFileList list;
  ListTree(session, list);
  EXPECT_EQ(Entries(list), tree.Path("a") + "|kept.txt\n" + tree.Path("c") + "|c.txt\n");
  EXPECT_EQ(Skips(session.skips), tree.Path("a/gone.txt") + ": " + ErrorText(ENOENT) + "\n");
}

TEST(VanishingDuringAWalk, AFileRemovedBeforeTheFolderPageIsSkippedAndNamed) {
  TempTree tree;
  tree.MakeFile("a.htm");
  tree.MakeFile("b.htm");
  Session session;
  StartSession(session, tree.root());
  std::filesystem::remove(tree.Path("a.htm"));
  testing::LinesSink page;
  WriteFolderPage(session, page);
  ASSERT_EQ(page.lines.size(), 6u);
  EXPECT_EQ(page.lines[3], "<A href=\" " + tree.Path("b.htm") + " \">b.htm</A><BR>");
  EXPECT_EQ(Skips(session.skips), tree.Path("a.htm") + ": " + ErrorText(ENOENT) + "\n");
}

// ---------------------------------------------------------------------------
// Links: a walk never enters a link to a folder, so loops end and each file
// is listed once; dangling links and links that loop on themselves are not
// files and are not skips.

TEST(LinksInATree, NeverEnteredEachFileListedOnce) {
  TempTree tree;
  tree.MakeFile("top.txt");
  tree.MakeFile("real/f1.txt");
  std::filesystem::create_symlink("..", tree.Path("real/up"));
  std::filesystem::create_symlink(tree.root(), tree.Path("real/root"));
  std::filesystem::create_symlink("self", tree.Path("real/self"));
  std::filesystem::create_symlink("real", tree.Path("alias"));
  std::filesystem::create_symlink("missing.txt", tree.Path("dangling.txt"));
  std::filesystem::create_symlink("loop2", tree.Path("loop1"));
  std::filesystem::create_symlink("loop1", tree.Path("loop2"));

  Session session;
  StartSession(session, tree.root());
  ASSERT_EQ(session.view.Dir1SubfolderCount(), 2u);  // alias and real
  EXPECT_TRUE(session.view.Dir1SubfolderIsLink(0));

  AllFileList list;
  ListTree(session, list);
  EXPECT_EQ(Entries(list), tree.root() + "|top.txt\n" + tree.Path("real") + "|f1.txt\n");
  session.lists.Clear();
  WalkToHtmlLists(session, tree.root());
  ASSERT_EQ(session.lists.Count(), 2u);
  EXPECT_EQ(session.lists.List2(1), "f1.txt");
  EXPECT_TRUE(session.skips.empty()) << Skips(session.skips);
  EXPECT_EQ(session.view.Dir1Path(), tree.root());
}

// ---------------------------------------------------------------------------
// A tree deeper than the path limit.

TEST(DeepTree, ThreeThousandLevelsNoCrashTheTooLongFolderSkippedAndNamed) {
  TempTree tree;
  struct ChainRemover {
    std::string root;
    ~ChainRemover() { testing::RemoveDeepChain(root); }
  } remover{tree.root()};
  ASSERT_EQ(testing::MakeDeepChain(tree.root(), 3000), 3000);

  Session session;
  StartSession(session, tree.root());
  AllFileList list;
  ListTree(session, list);

  // Level k's folder path is root + k times "/d"; a path of PATH_MAX bytes
  // or more cannot be opened.
  std::size_t root_size = tree.root().size();
  std::size_t fitting_files = 0;
  std::size_t first_too_long = 0;
  for (std::size_t k = 1; k <= 3000; ++k) {
    std::size_t folder_size = root_size + 2 * k;
    if (folder_size + 2 < PATH_MAX) ++fitting_files;
    if (first_too_long == 0 && folder_size >= PATH_MAX) first_too_long = k;
  }
  EXPECT_EQ(list.Count(), fitting_files);
  ASSERT_FALSE(session.skips.empty());
  for (const Skip& skip : session.skips.items()) {
    EXPECT_GE(skip.path.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_EQ(skip.reason, ErrorText(ENAMETOOLONG));
  }
  std::string too_long = tree.root();
  for (std::size_t k = 0; k < first_too_long; ++k) too_long += "/d";
  EXPECT_EQ(session.skips.items().back().path, too_long);
  EXPECT_EQ(session.view.Dir1Path(), tree.root());

  // The tree page's walk and writer meet the same tree.
  std::string problem = MakeTreePage(session, tree.Path("page.html"));
  EXPECT_EQ(problem, "");
}

// ---------------------------------------------------------------------------
// A tree deeper than the descriptor budget: every level still has a
// subfolder to come back to when the walk reaches the bottom, under a limit
// of 1,024 open descriptors. The walk completes, lists what the path limit
// allows, and never holds more descriptors than its budget.

class DeepTreeUnderADescriptorLimit : public ::testing::TestWithParam<unsigned> {};

TEST_P(DeepTreeUnderADescriptorLimit, CompletesWithinTheBudget) {
  TempTree tree;
  std::unique_ptr<testing::SmallDisk> disk =
      std::make_unique<testing::SmallDisk>(tree.Path("roomy"), "64m");
  std::string root = disk->ok() ? disk->path() : tree.MakeFolder("roomy");
  struct ChainRemover {
    std::string root;
    bool needed;
    ~ChainRemover() {
      if (needed) testing::RemoveDeepChain(root);
    }
  } remover{root, !disk->ok()};
  ASSERT_EQ(testing::MakeDeepChain(root, 3000, /*side_folders=*/true), 3000);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  struct Restore {
    rlimit saved;
    ~Restore() { setrlimit(RLIMIT_NOFILE, &saved); }
  } restore{saved};

  Session session;
  StartSession(session, root);
  session.walk.threads = GetParam();
  int fds_before = testing::OpenFdCount();
  int most_open = 0;
  std::size_t listed = 0;
  std::size_t folders = 0;
  Walk(session, root, YieldPlace::kAfterEnter, [&](const std::string&) {
    if (++folders % 64 == 0) most_open = std::max(most_open, testing::OpenFdCount());
    listed += session.view.File1Count();
  });
  EXPECT_LE(most_open - fds_before, 256 + 8) << "the walk's budget at a limit of 1,024";
  EXPECT_EQ(testing::OpenFdCount(), fds_before);

  // Level k's folder path is root + k times "/d"; it is entered (and its
  // "f" counted) as long as that path fits, and so is its side folder "e".
  std::size_t expected_files = 0;
  for (std::size_t k = 1; root.size() + 2 * k < PATH_MAX; ++k) ++expected_files;
  EXPECT_EQ(listed, expected_files);
  for (const Skip& skip : session.skips.items()) {
    EXPECT_GE(skip.path.size(), static_cast<std::size_t>(PATH_MAX)) << skip.path;
    EXPECT_EQ(skip.reason, ErrorText(ENAMETOOLONG));
  }
  EXPECT_EQ(session.view.Dir1Path(), root);
}

INSTANTIATE_TEST_SUITE_P(Threads, DeepTreeUnderADescriptorLimit, ::testing::Values(1u, 8u),
                         [](const auto& info) { return "Threads" + std::to_string(info.param); });

TEST(DeepTreeUnderADescriptorLimit, TheBatchProgramListsIt) {
  TempTree tree;
  std::unique_ptr<testing::SmallDisk> disk =
      std::make_unique<testing::SmallDisk>(tree.Path("roomy"), "64m");
  if (!disk->ok()) GTEST_SKIP() << disk->error();
  ASSERT_EQ(testing::MakeDeepChain(disk->path(), 3000, /*side_folders=*/true), 3000);
  testing::CliRun run = Cli({"list", disk->path()}, tree.MakeFolder("home"), false, 1024);
  EXPECT_EQ(run.status, 1) << run.err.substr(0, 2000);  // the levels past the path limit
  EXPECT_NE(run.err.find(ErrorText(ENAMETOOLONG)), std::string::npos);
  EXPECT_EQ(run.err.find(ErrorText(EMFILE)), std::string::npos);
  std::size_t lines = std::count(run.out.begin(), run.out.end(), '\n');
  std::size_t expected = 0;
  for (std::size_t k = 1; disk->path().size() + 2 * k + 2 < PATH_MAX; ++k) ++expected;
  EXPECT_EQ(lines, expected);
}

// ---------------------------------------------------------------------------
// A swap loop: while the walk runs, another thread keeps exchanging a
// subfolder with a link to a folder outside the tree (renameat2 with
// RENAME_EXCHANGE). Nothing outside the tree is ever listed; whenever the
// walk met the swapped name it named it as a skip.

struct SwapLoopCase {
  const char* label;
  unsigned threads;
  bool tree_page;
};

class SwapLoop : public ::testing::TestWithParam<SwapLoopCase> {};

TEST_P(SwapLoop, NothingOutsideIsListedTheSwappedFolderIsNamed) {
  const SwapLoopCase& c = GetParam();
  TempTree tree;
  std::string outside = tree.MakeFolder("outside");
  tree.MakeFile("outside/secret.txt", "secret");
  std::string top = tree.MakeFolder("top");
  tree.MakeFile("top/a.txt");
  for (int i = 0; i < 20; ++i) tree.MakeFile("top/sub/" + std::to_string(i) + ".txt");
  tree.MakeFile("top/sub/deeper/in.txt");
  tree.MakeFile("top/z/z.txt");
  ASSERT_EQ(symlink(outside.c_str(), tree.Path("top/swap").c_str()), 0);

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    std::string a = tree.Path("top/sub");
    std::string b = tree.Path("top/swap");
    while (!stop) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  std::size_t named = 0;
  std::size_t runs = 0;
  for (; runs < 3000 && (runs < 50 || named == 0); ++runs) {
    Session session;
    StartSession(session, top);
    session.walk.threads = c.threads;
    std::vector<std::string> listed;
    if (c.tree_page) {
      WalkToHtmlLists(session, top);
      for (std::size_t k = 0; k < session.lists.Count(); ++k)
        listed.push_back(session.lists.List3(k) + "/" + session.lists.List2(k));
    } else {
      AllFileList list;
      ListTree(session, list);
      for (std::size_t k = 0; k < list.Count(); ++k)
        listed.push_back(std::string(list.Folder(k)) + "/" + std::string(list.Name(k)));
    }
    for (const std::string& path : listed) {
      ASSERT_EQ(path.find("secret"), std::string::npos) << "run " << runs;
      ASSERT_EQ(path.rfind(top + "/", 0), 0u) << path;
    }
    for (const Skip& skip : session.skips.items()) {
      ASSERT_TRUE(skip.path == tree.Path("top/sub") || skip.path == tree.Path("top/swap"))
          << skip.path << ": " << skip.reason;
      ASSERT_EQ(skip.reason, kSwappedFolderReason) << skip.path;
      ++named;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(named, 0u) << "in " << runs << " runs the walk never met the swap";
}

INSTANTIATE_TEST_SUITE_P(Walks, SwapLoop,
                         ::testing::Values(SwapLoopCase{"ListOneThread", 1, false},
                                           SwapLoopCase{"ListFourThreads", 4, false},
                                           SwapLoopCase{"TreePageOneThread", 1, true},
                                           SwapLoopCase{"TreePageFourThreads", 4, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SwapLoop, TheBatchProgramExitsOneNamingIt) {
  TempTree tree;
  std::string outside = tree.MakeFolder("outside");
  tree.MakeFile("outside/secret.txt", "secret");
  std::string top = tree.MakeFolder("top");
  for (int i = 0; i < 20; ++i) tree.MakeFile("top/sub/" + std::to_string(i) + ".txt");
  ASSERT_EQ(symlink(outside.c_str(), tree.Path("top/swap").c_str()), 0);
  std::string home = tree.MakeFolder("home");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    std::string a = tree.Path("top/sub");
    std::string b = tree.Path("top/swap");
    while (!stop) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  bool named = false;
  for (int run = 0; run < 300 && !named; ++run) {
    testing::CliRun cli = Cli({"list", top}, home);
    ASSERT_EQ(cli.out.find("secret"), std::string::npos);
    if (cli.status == 1) {
      EXPECT_NE(cli.err.find(kSwappedFolderReason), std::string::npos) << cli.err;
      named = true;
    } else {
      ASSERT_EQ(cli.status, 0) << cli.err;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_TRUE(named);
}

// ---------------------------------------------------------------------------
// The batch program with reader threads writes byte for byte what it writes
// with one, run as the user nobody on a tree with folders that user cannot
// read or enter, names that are not UTF-8, links and hidden names, for the
// list and the tree page, with patterns, day windows and exclusions.

struct ThreadsCase {
  const char* label;
  std::vector<std::string> args;  // after the command and the folder
  bool tree_page;
};

class BatchThreads : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(BatchThreads, SameBytesWithAnyNumberOfThreads) {
  const ThreadsCase& c = GetParam();
  TempTree tree;
  for (int f = 0; f < 40; ++f) {
    std::string folder = "top/a" + std::to_string(f % 6) + "/b" + std::to_string(f);
    for (int i = 0; i < 6; ++i) {
      std::string name = (i == 2 ? "bad\xff" : "") + std::string("n") + std::to_string(i) +
                         (i % 2 ? ".htm" : ".jpg");
      // Ages of 0 to 8 days, for the batch program's own today.
      testing::SetMtime(tree.MakeFile(folder + "/" + name, "x"),
                        std::time(nullptr) - (f + i) % 9 * 86400);
    }
  }
  tree.MakeFile("top/locked/x.htm");
  tree.MakeFile("top/a2/unsearchable/y.htm");
  tree.MakeFile("top/.hidden/z.htm");
  std::filesystem::create_symlink(tree.Path("top/a1"), tree.Path("top/a3/up"));
  std::string home = tree.MakeFolder("home");
  testing::GiveToNobody(tree.root());
  chmod(tree.Path("top/locked").c_str(), 0);
  chmod(tree.Path("top/a2/unsearchable").c_str(), 0600);

  std::vector<std::string> results;
  for (const char* threads : {"1", "2", "8"}) {
    std::vector<std::string> args = {c.tree_page ? "tree-page" : "list", tree.Path("top"),
                                     "--threads", threads};
    std::string page = tree.Path("home/page-" + std::string(threads) + ".html");
    if (c.tree_page) args.insert(args.end(), {"--out", page});
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::CliRun run = Cli(args, home, /*as_nobody=*/true);
    std::string bytes = c.tree_page ? ReadBytes(page) : run.out;
    results.push_back(std::to_string(run.status) + "\n" + run.err + "\n" + bytes);
  }
  EXPECT_NE(results[0].find(tree.Path("top/locked")), std::string::npos) << results[0];
  EXPECT_NE(results[0].find(c.tree_page ? "<A href" : "   n"), std::string::npos) << results[0];
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BatchThreads,
    ::testing::Values(
        ThreadsCase{"ListAllFiles", {}, false},
        ThreadsCase{"ListPagesWithADayWindow", {"--pattern", "*.htm", "--days", "1", "4"}, false},
        ThreadsCase{"ListExcluding", {"--exclude", "a1", "--exclude", "n3*"}, false},
        ThreadsCase{"TreePageAllFiles", {}, true},
        ThreadsCase{"TreePagePicturesToday", {"--pattern", "*.jp*", "--days", "0", "0"}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// The list and the tree page read no file's facts without a day window: the
// type of each entry comes from its folder's read, and a link or an entry
// whose type the folder does not tell is asked. Through a file system that
// tells no entry's type (bench/slowfs --unknown-types) the bytes are those
// written from the real folders, with any number of threads, with and
// without a day window, for links of every kind, a FIFO and names that
// fold alike.

// A mount of slowfs over source, unmounted when it goes out of scope; ok()
// is false where slowfs was not built or cannot mount here.
class UnknownTypesMount {
 public:
  UnknownTypesMount(const std::string& source, const std::string& mount_point)
      : path_(mount_point) {
    std::string slowfs = VELMORA_SLOWFS;
    if (slowfs.empty() || mkdir(path_.c_str(), 0755) != 0) return;
    mounted_ = testing::RunArgv(
                   {slowfs, source, path_, "--delay-us", "0", "--cache-s", "0", "--unknown-types"})
                   .status == 0;
  }
  ~UnknownTypesMount() {
    if (mounted_) testing::RunArgv({"fusermount3", "-u", path_});
    rmdir(path_.c_str());
  }
  bool ok() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(EntryTypes, SameBytesWhereTheFolderTellsNoTypeAndWithAnyThreads) {
  TempTree tree;
  // Names that fold alike, in every order of their bytes, and one that is
  // not UTF-8.
  for (const char* name :
       {"a.htm", "A.htm", "\xc3\xa4.htm", "\xc3\x84.htm", "\xc3\x9f.htm", "\xe1\xba\x9e.htm",
        "\xc7\x86.htm", "\xc7\x85.htm", "\xc7\x84.htm", "ab.htm", "AB.htm", "a.HTM", "bad\xff.htm"})
    tree.MakeFile(std::string("top/") + name, "x");
  tree.MakeFile("top/Sub/b.htm");
  tree.MakeFile("top/sub/c.htm");
  tree.MakeFile("top/sub/deeper/d.htm");
  std::filesystem::create_symlink("a.htm", tree.Path("top/file-link.htm"));
  std::filesystem::create_symlink("sub", tree.Path("top/folder-link"));
  std::filesystem::create_symlink("missing.htm", tree.Path("top/dangling.htm"));
  std::filesystem::create_symlink("..", tree.Path("top/sub/up"));
  ASSERT_EQ(mkfifo(tree.Path("top/fifo.htm").c_str(), 0644), 0);
  std::string home = tree.MakeFolder("home");
  std::string top = tree.Path("top");
  // Named as the folder it shows, so that the pages' headings agree too.
  tree.MakeFolder("mount");
  UnknownTypesMount mount(top, tree.Path("mount/top"));

  for (bool tree_page : {false, true}) {
    for (bool days : {false, true}) {
      std::vector<std::string> results;
      for (const std::string& start : {top, tree.Path("mount/top")}) {
        if (start != top && !mount.ok()) continue;
        for (const char* threads : {"1", "2", "8"}) {
          std::vector<std::string> args = {
              tree_page ? "tree-page" : "list", start, "--threads", threads, "--pattern", "*.htm"};
          std::string page = tree.Path("home/page.html");
          if (tree_page) args.insert(args.end(), {"--out", page});
          if (days) args.insert(args.end(), {"--days", "0", "1000000"});
          testing::CliRun run = Cli(args, home);
          std::string bytes = tree_page ? ReadBytes(page) : run.out;
          results.push_back(
              ReplaceAll(std::to_string(run.status) + "\n" + run.err + "\n" + bytes, start, top));
        }
      }
      SCOPED_TRACE(std::string(tree_page ? "tree page" : "list") + (days ? " --days" : ""));
      const std::string& first = results[0];
      // Every name that folds alike, the link to a file and no other link,
      // no FIFO, nothing through the links to folders.
      for (const char* listed : {"\xe1\xba\x9e.htm", "\xc7\x85.htm", "file-link.htm", "d.htm"})
        EXPECT_NE(first.find(listed), std::string::npos) << listed << "\n" << first;
      for (const char* left_out : {"dangling", "fifo", "folder-link", "up/"})
        EXPECT_EQ(first.find(left_out), std::string::npos) << left_out << "\n" << first;
      for (std::size_t k = 1; k < results.size(); ++k) EXPECT_EQ(results[k], first) << k;
    }
  }
  if (!mount.ok()) GTEST_SKIP() << "slowfs cannot mount here: compared without DT_UNKNOWN";
}

// ---------------------------------------------------------------------------
// Very wide folders: everything listed, and a parent read once however many
// subfolders it has.

// A folder on a tmpfs of its own where one can be mounted: making and
// removing hundreds of thousands of entries there takes a fraction of the
// time it takes on a disk, and the unmount removes them all at once.
std::string RoomyFolder(const TempTree& tree, std::unique_ptr<testing::SmallDisk>& disk) {
  disk = std::make_unique<testing::SmallDisk>(tree.Path("roomy"), "256m");
  return disk->ok() ? disk->path() : tree.MakeFolder("roomy");
}

// The real file system, counting how often each folder is read.
class CountingFileSystem : public FileSystem {
 public:
  int ReadFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++reads[path];
    }
    return real_.ReadFolder(path, entries);
  }
  int StatFile(const std::string& path, FileStat& stat) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++stats;
    }
    return real_.StatFile(path, stat);
  }
  bool IsRealFolder(const std::string& path) override { return real_.IsRealFolder(path); }
  int MakeFolder(const std::string& path) override { return real_.MakeFolder(path); }
  bool FolderHoldsData(const std::string& path) override { return real_.FolderHoldsData(path); }
  std::map<std::string, int> reads;
  std::size_t stats = 0;

 private:
  FileSystem& real_ = RealFileSystem();
  std::mutex mutex_;
};

void MakeEmptyFiles(const std::string& folder, int count, bool folders) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "n%06d", i);
    if (folders) {
      ASSERT_EQ(mkdirat(fd, name, 0755), 0);
    } else {
      int file = openat(fd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(file, 0);
      close(file);
    }
  }
  close(fd);
}

TEST(WideFolder, TwoHundredThousandFilesAllListedOneStatEach) {
  TempTree tree;
  std::unique_ptr<testing::SmallDisk> disk;
  std::string root = RoomyFolder(tree, disk);
  std::string folder = root + "/many";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  MakeEmptyFiles(folder, 200000, false);
  CountingFileSystem fs;
  Session session(fs);
  StartSession(session, root);
  fs.stats = 0;
  AllFileList list;
  ListTree(session, list);
  ASSERT_EQ(list.Count(), 200000u);
  EXPECT_EQ(list.Name(0), "n000000");
  EXPECT_EQ(list.Name(199999), "n199999");
  EXPECT_EQ(fs.stats, 200000u);
  EXPECT_TRUE(session.skips.empty());

  SkipList unwritable;
  ASSERT_EQ(SaveFileListTo(list, tree.Path("list.txt"), unwritable), "");
  std::string saved = ReadBytes(tree.Path("list.txt"));
  EXPECT_EQ(saved.rfind(folder + "   n199999\r\n"), saved.size() - folder.size() - 12);
  std::size_t lines = 0;
  for (std::size_t at = saved.find("\r\n"); at != std::string::npos;
       at = saved.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 200000u);
}

TEST(WideFolder, TwentyThousandSubfoldersAllWalkedTheParentReadOnce) {
  TempTree tree;
  std::unique_ptr<testing::SmallDisk> disk;
  std::string folder = RoomyFolder(tree, disk) + "/wide";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  MakeEmptyFiles(folder, 20000, true);
  CountingFileSystem fs;
  Session session(fs);
  StartSession(session, folder);
  fs.reads.clear();
  std::size_t visited = 0;
  Walk(session, folder, YieldPlace::kAfterEnter, [&](const std::string&) { ++visited; });
  EXPECT_EQ(visited, 20001u);
  EXPECT_EQ(fs.reads.size(), 20001u);
  for (const auto& [path, count] : fs.reads) ASSERT_EQ(count, 1) << path;
  EXPECT_EQ(session.view.Dir1Path(), folder);
}

// ---------------------------------------------------------------------------
// Names with bytes that other tools stumble on: the exact bytes are listed,
// open and copy the file; a name that cannot be a line of the text list is
// left out of it and named, and nothing else in the list changes.

struct OddName {
  const char* label;
  std::string folder;
  std::string name;
  bool fits_a_line;
};
// Shown by its label, not as a dump of its bytes.
void PrintTo(const OddName& c, std::ostream* os) { *os << c.label; }

class OddNames : public ::testing::TestWithParam<OddName> {};

TEST_P(OddNames, ExactBytesListOpenAndCopy) {
  const OddName& c = GetParam();
  TempTree tree;
  std::string folder = tree.MakeFolder("src/" + c.folder);
  tree.MakeFile("src/" + c.folder + "/" + c.name, "odd:" + c.name);
  tree.MakeFile("src/" + c.folder + "/plain.txt", "plain");
  std::string dest = tree.MakeFolder("dest");

  Session session;
  StartSession(session, tree.Path("src"));
  AllFileList list;
  ListTree(session, list);
  ASSERT_EQ(list.Count(), 2u) << Entries(list);
  std::size_t odd = list.Name(0) == "plain.txt" ? 1 : 0;
  EXPECT_EQ(list.Folder(odd), folder);
  EXPECT_EQ(list.Name(odd), c.name);
  EXPECT_TRUE(session.skips.empty()) << Skips(session.skips);  // facts were read

  CopyReport report;
  CopyTools tools(RealFileSystem(), RealFileCopier());
  tools.CopyListedFiles(list, dest, report);
  EXPECT_TRUE(report.failures.empty()) << report.Message();
  EXPECT_EQ(ReadBytes(dest + "/" + c.name), "odd:" + c.name);
  EXPECT_EQ(ReadBytes(dest + "/plain.txt"), "plain");

  SkipList unwritable;
  ASSERT_EQ(SaveFileListTo(list, tree.Path("list.txt"), unwritable), "");
  std::string plain_line = folder + "   plain.txt\r\n";
  std::string odd_line = folder + "   " + c.name + "\r\n";
  if (c.fits_a_line) {
    EXPECT_EQ(ReadBytes(tree.Path("list.txt")),
              odd == 0 ? odd_line + plain_line : plain_line + odd_line);
    EXPECT_TRUE(unwritable.empty());
  } else {
    EXPECT_EQ(ReadBytes(tree.Path("list.txt")), plain_line);
    ASSERT_EQ(unwritable.size(), 1u);
    EXPECT_EQ(unwritable.items()[0].path, folder + "/" + c.name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, OddNames,
    ::testing::Values(OddName{"Newline", "f", "new\nline.txt", false},
                      OddName{"CarriageReturn", "f", "carriage\rreturn.txt", false},
                      OddName{"LeadingDash", "f", "-leading.txt", true},
                      OddName{"InvalidUtf8", "f", "bad\xff\xfe\xc3.txt", true},
                      OddName{"ThreeBlanks", "f", "three   blanks.txt", true},
                      OddName{"ThreeBlanksInTheFolder", "x   y", "in.txt", true},
                      OddName{"LeadingDashInvalidUtf8Folder", "-\xff", "in.txt", true}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// FIFOs, sockets and devices named like a listed file: never listed, never
// opened (an open of a FIFO would hang), not a skip.

enum class Special { kFifo, kSocket, kDevice, kLinkToFifo, kLinkToDevice };

struct SpecialCase {
  const char* label;
  Special kind;
};
// Shown by its label, not as a dump of its bytes.
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.label; }

class SpecialFiles : public ::testing::TestWithParam<SpecialCase> {};

// Makes path as a node of the kind; "" or why it cannot be made here.
std::string MakeSpecial(const std::string& path, Special kind) {
  switch (kind) {
    case Special::kFifo:
      return mkfifo(path.c_str(), 0644) == 0 ? "" : std::strerror(errno);
    case Special::kDevice:
      // The null device's numbers: harmless whatever happens.
      return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0
                 ? ""
                 : "mknod: " + std::string(std::strerror(errno));
    case Special::kSocket: {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.size() >= sizeof address.sun_path) return "path too long for a socket";
      std::strcpy(address.sun_path, path.c_str());
      int result = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      close(fd);
      return result == 0 ? "" : std::strerror(errno);
    }
    default:
      return "";
  }
}

TEST_P(SpecialFiles, NeverListedNeverOpenedNoHang) {
  const SpecialCase& c = GetParam();
  TempTree tree;
  tree.MakeFile("src/real.htm", "real");
  std::string node = tree.Path("src/node.htm");
  if (c.kind == Special::kLinkToFifo || c.kind == Special::kLinkToDevice) {
    node = tree.Path("target");
    std::filesystem::create_symlink(node, tree.Path("src/link.htm"));
  }
  Special made = c.kind == Special::kLinkToFifo     ? Special::kFifo
                 : c.kind == Special::kLinkToDevice ? Special::kDevice
                                                    : c.kind;
  if (std::string why = MakeSpecial(node, made); !why.empty())
    GTEST_SKIP() << "this machine cannot make the node (" << why << ")";
  std::string dest = tree.MakeFolder("dest");
  testing::OpenWatch watch({node});

  Session session;
  StartSession(session, tree.Path("src"));
  AllFileList list;
  ListTree(session, list);
  EXPECT_EQ(Entries(list), tree.Path("src") + "|real.htm\n");
  testing::LinesSink page;
  WriteFolderPage(session, page);
  EXPECT_EQ(page.lines.size(), 6u);
  WalkToHtmlLists(session, tree.Path("src"));
  EXPECT_EQ(session.lists.Count(), 1u);
  CopyReport report;
  CopyTools tools(RealFileSystem(), RealFileCopier());
  tools.CopyListedPages(list, dest, report);
  tools.CopyFolderFiles(tree.Path("src"), dest, report);
  EXPECT_TRUE(report.failures.empty()) << report.Message();
  EXPECT_EQ(FolderNames(dest), std::vector<std::string>{"real.htm"});
  EXPECT_TRUE(session.skips.empty()) << Skips(session.skips);
  EXPECT_EQ(watch.Opened(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFiles,
                         ::testing::Values(SpecialCase{"Fifo", Special::kFifo},
                                           SpecialCase{"Socket", Special::kSocket},
                                           SpecialCase{"Device", Special::kDevice},
                                           SpecialCase{"LinkToFifo", Special::kLinkToFifo},
                                           SpecialCase{"LinkToDevice", Special::kLinkToDevice}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// File times and sizes at the edges: listed with the right age and size.

struct TimeCase {
  const char* label;
  FactTime local;
  const char* text;
  std::int64_t age;  // on 2026-01-10
};
// Shown by its label, not as a dump of its bytes.
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.label; }

class FileTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FileTimes, RightTextAndAge) {
  const TimeCase& c = GetParam();
  TempTree tree;
  // Set apart from MakeFile, whose "no time" value -1 is the last second
  // before 1970 in UTC.
  testing::SetMtime(tree.MakeFile("f.txt", "x"), testing::LocalEpoch(c.local));
  Session session;
  StartSession(session, tree.root());
  ASSERT_EQ(session.view.GetFileData("f.txt"), 0);
  EXPECT_EQ(session.view.facts.myModify, c.text);
  EXPECT_EQ(FileAgeDays(session.view.facts.myModify, testing::kToday), c.age);
  // The day window takes it exactly at its age, and not a day off.
  session.day.CheckBoxRule(1);
  AllFileList list;
  for (std::int64_t offset : {0, 1, -1}) {
    session.day.SetDayFrom(c.age + offset);
    session.day.SetDayAbout(c.age + offset);
    ListTree(session, list);
    EXPECT_EQ(list.Count(), offset == 0 ? 1u : 0u) << "offset " << offset;
  }
  EXPECT_TRUE(session.skips.empty()) << Skips(session.skips);
}

INSTANTIATE_TEST_SUITE_P(
    Times, FileTimes,
    ::testing::Values(TimeCase{"Year1960", {{1960, 6, 15}, 12, 0, 0}, "1960/06/15 12:00:00", 23950},
                      TimeCase{"LastSecondBefore1970",
                               {{1969, 12, 31}, 23, 59, 59},
                               "1969/12/31 23:59:59",
                               20464},
                      TimeCase{"MidnightIn2100", {{2100, 12, 31}, 0, 0, 0}, "2100/12/31", -27383},
                      TimeCase{"Year2200", {{2200, 3, 1}, 8, 0, 0}, "2200/03/01 8:00:00", -63602}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FileSizes, OverFourGibibytesSparse) {
  TempTree tree;
  std::string path = tree.MakeFile("big.bin");
  const std::int64_t size = (std::int64_t{5} << 30) + 1;
  ASSERT_EQ(truncate(path.c_str(), size), 0);
  Session session;
  StartSession(session, tree.root());
  ASSERT_EQ(session.view.GetFileData("big.bin"), 0);
  EXPECT_EQ(session.view.facts.mySize, "5368709121");
  AllFileList list;
  ListTree(session, list);
  EXPECT_EQ(list.Count(), 1u);
}

TEST(FileTimesNoBirth, CreationTimeEmptyNotAnotherFilesTime) {
  TempTree tree;
  tree.MakeFile("born.txt", "x");
  std::string mount_point = tree.MakeFolder("ramfs");
  if (mount("ramfs", mount_point.c_str(), "ramfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
    GTEST_SKIP() << "cannot mount a ramfs (a file system without birth times) here: "
                 << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  tree.MakeFile("ramfs/unborn.txt", "yy");

  Session session;
  StartSession(session, tree.root());
  ASSERT_EQ(session.view.GetFileData("born.txt"), 0);
  ASSERT_EQ(session.view.SetDir1Folder(mount_point), 0);
  ASSERT_EQ(session.view.GetFileData("unborn.txt"), 0);
  EXPECT_EQ(session.view.facts.myCreate, "");
  EXPECT_EQ(session.view.facts.mySize, "2");
  EXPECT_FALSE(session.view.facts.myModify.empty());
}

// ---------------------------------------------------------------------------
// The list streams: piped into head -1, the batch program ends on the
// closed pipe while it is still at the first folder (SIGPIPE, status 141,
// no message), and never opens the folders at the far end of the tree.

TEST(ListStream, EndsAtOnceOnAClosedPipe) {
  TempTree tree;
  std::unique_ptr<testing::SmallDisk> disk;
  std::string root = RoomyFolder(tree, disk);
  // "a" alone gives far more lines than the pipe and the output buffer
  // hold; twice the batch program's read-ahead of folders lie between it
  // and "z", all known once the start folder is read.
  ASSERT_EQ(mkdir((root + "/a").c_str(), 0755), 0);
  MakeEmptyFiles(root + "/a", 4000, false);
  MakeEmptyFiles(root, 2 * static_cast<int>(kBatchAheadFolders), true);
  std::string far_end = root + "/z";
  ASSERT_EQ(mkdir(far_end.c_str(), 0755), 0);
  MakeEmptyFiles(far_end, 10, false);
  testing::OpenWatch watch({far_end});
  testing::ProgramRun run =
      Program({"bash", "-c", "\"$0\" list \"$1\" | head -1; echo \"status ${PIPESTATUS[0]}\"",
               VELMORA_CLI, root},
              {{"HOME", tree.MakeFolder("home")}});
  EXPECT_EQ(run.out, root + "/a   n000000\r\nstatus 141\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(watch.Opened(), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// One file system: with --one-file-system the walk never enters a folder on
// another file system than the start folder (a tmpfs mounted inside the
// tree), silently, as find -xdev; without it the mounted folder is walked.

TEST(OneFileSystem, NeverEntersAnotherFileSystem) {
  TempTree tree;
  tree.MakeFile("top/a.txt");
  tree.MakeFile("top/z/z.txt");
  testing::SmallDisk disk(tree.Path("top/mnt"), "1m");
  if (!disk.ok()) GTEST_SKIP() << disk.error();
  tree.MakeFile("top/mnt/inside.txt");
  tree.MakeFile("top/mnt/deeper/more.txt");
  std::string home = tree.MakeFolder("home");
  std::string top = tree.Path("top");
  for (const char* threads : {"1", "8"}) {
    testing::CliRun staying = Cli({"list", top, "--one-file-system", "--threads", threads}, home);
    EXPECT_EQ(staying.status, 0) << staying.err;
    EXPECT_EQ(staying.err, "");
    EXPECT_EQ(staying.out, top + "   a.txt\r\n" + top + "/z   z.txt\r\n");
    testing::CliRun crossing = Cli({"list", top, "--threads", threads}, home);
    EXPECT_EQ(crossing.status, 0) << crossing.err;
    EXPECT_NE(crossing.out.find(top + "/mnt/deeper   more.txt\r\n"), std::string::npos);
  }
}

// A file system that keeps birth times but reports 0 for one (as some do
// for files they did not create): the creation time is unknown, not
// 1970/01/01. The file's birth time is set to 0 in a small ext4 image with
// debugfs, which is then mounted read-only.
TEST(FileTimesNoBirth, ABirthTimeOfZeroIsUnknown) {
  TempTree tree;
  std::string image = tree.Path("ext4.img");
  std::string source = tree.MakeFile("source.txt", "abc");
  std::string mount_point = tree.MakeFolder("mounted");
  auto run = [](std::vector<std::string> argv) { return Program(std::move(argv)).status; };
  if (truncate(tree.MakeFile("ext4.img").c_str(), 8 << 20) != 0 ||
      run({"mkfs.ext4", "-q", "-I", "256", image}) != 0 ||
      run({"debugfs", "-w", "-R", "write " + source + " zero.txt", image}) != 0 ||
      run({"debugfs", "-w", "-R", "set_inode_field zero.txt crtime 0", image}) != 0 ||
      run({"debugfs", "-w", "-R", "set_inode_field zero.txt crtime_extra 0", image}) != 0 ||
      run({"mount", "-o", "loop,ro", image, mount_point}) != 0) {
    GTEST_SKIP() << "cannot make and mount an ext4 image here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  Session session;
  StartSession(session, tree.root());
  ASSERT_EQ(session.view.GetFileData("source.txt"), 0);
  ASSERT_FALSE(session.view.facts.myCreate.empty());
  ASSERT_EQ(session.view.SetDir1Folder(mount_point), 0);
  ASSERT_EQ(session.view.GetFileData("zero.txt"), 0);
  EXPECT_EQ(session.view.facts.myCreate, "");
  EXPECT_EQ(session.view.facts.mySize, "3");
  // The walk's facts, read from the open folder, say the same.
  session.lists.Clear();
  std::string created = "unset";
  WalkToExcel(session, mount_point, [&](const std::string&) {
    ListedResult result = IsListedFile(session.view, session.day, 0, testing::kToday);
    ASSERT_EQ(result.error, 0);
    created = session.view.facts.myCreate;
  });
  EXPECT_EQ(created, "");
}

}  // namespace
}  // namespace velmora
