// SIGINT, SIGTERM and SIGHUP while a page, a list, a copy or the settings
// are written: the temporary is removed, the previous file stays, and the
// program ends by the signal itself (a shell sees 128 + n). The batch
// program and a small program that saves the settings as the window does
// run for real; the signal goes out once the temporary exists. Every case
// starts a program afresh: a child forked from this test program would
// carry the handler state of the writes earlier tests made here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "faults/fault_support.h"
#include "platform/output_file.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::FolderNames;
using testing::ReadBytes;
using testing::TempTree;

bool HasTemporary(const std::string& folder) {
  for (const std::string& name : FolderNames(folder))
    if (name.rfind(kTempPrefix, 0) == 0) return true;
  return false;
}

// Waits for a temporary of the program's naming to appear in folder (up to
// the timeout); inotify sees it within microseconds of its creation.
bool WaitForTemporary(int inotify_fd, const std::string& folder, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    alignas(inotify_event) char buffer[4096];
    ssize_t n = read(inotify_fd, buffer, sizeof buffer);
    for (char* p = buffer; n > 0 && p < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      if (event->len > 0 && std::strncmp(event->name, kTempPrefix.data(), kTempPrefix.size()) == 0)
        return true;
      p += sizeof(inotify_event) + event->len;
    }
    if (HasTemporary(folder)) return true;
    usleep(5000);
  }
  return false;
}

enum class Work {
  kList,
  kPage,
  kCopy,
  kSettings,
  kSettingsAfterOutput,  // a text file written and committed first, in the same process
};

// One run: starts the work in a child, stops it the moment its temporary
// appears, and when the temporary still exists sends the signal. Returns
// false when the work finished before it could be stopped (try again).
struct Outcome {
  bool caught = false;
  int status = 0;
};

Outcome InterruptOnce(const std::function<void()>& child_body, const std::string& watched,
                      int signal_number) {
  Outcome outcome;
  int inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  inotify_add_watch(inotify_fd, watched.c_str(), IN_CREATE);
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    // The test runner may block or ignore these; the program starts as a
    // shell would start it.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    child_body();
    _exit(0);
  }
  bool appeared = WaitForTemporary(inotify_fd, watched, 20000);
  close(inotify_fd);
  if (appeared) kill(pid, SIGSTOP);
  int status = 0;
  if (appeared && waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status) &&
      HasTemporary(watched)) {
    outcome.caught = true;
    kill(pid, signal_number);
    kill(pid, SIGCONT);
  }
  if (!outcome.caught) kill(pid, SIGCONT);
  waitpid(pid, &status, 0);
  outcome.status = status;
  return outcome;
}

struct Row {
  const char* label;
  Work work;
  int signal_number;
};

class Interrupted : public ::testing::TestWithParam<Row> {
 protected:
  // The trees are shared by the rows of one run and made only when a row
  // needs them (ctest runs each row in a program of its own): many long
  // names, so that the list and the page take a while to write, and a big
  // file for the copy.
  static const TempTree& Source(Work work) {
    static TempTree tree;
    static bool names = false, big = false;
    if ((work == Work::kList || work == Work::kPage) && !names) {
      std::string pad(200, 'n');
      for (int i = 0; i < 20000; ++i) tree.MakeFile("src/" + pad + std::to_string(i) + ".htm", "");
      names = true;
    }
    if (work == Work::kCopy && !big) {
      tree.MakeFile("big/data.bin", std::string(96 << 20, 'd'));
      big = true;
    }
    return tree;
  }
};

TEST_P(Interrupted, TemporaryRemovedPreviousFileKeptSignalReRaised) {
  const Row& row = GetParam();
  const TempTree& source = Source(row.work);
  TempTree out;
  TempTree earlier;
  std::string target;
  std::function<void()> body;
  const std::string previous = "the previous file\n";
  switch (row.work) {
    case Work::kList:
      target = out.MakeFile("list.txt", previous);
      body = [&] {
        execl(VELMORA_CLI, VELMORA_CLI, "list", source.Path("src").c_str(), "--out", target.c_str(),
              static_cast<char*>(nullptr));
      };
      break;
    case Work::kPage:
      target = out.MakeFile("page.html", previous);
      body = [&] {
        execl(VELMORA_CLI, VELMORA_CLI, "folder-page", source.Path("src").c_str(), "--out",
              target.c_str(), static_cast<char*>(nullptr));
      };
      break;
    case Work::kCopy:
      target = out.MakeFile("data.bin", previous);
      body = [&] {
        execl(VELMORA_CLI, VELMORA_CLI, "copy", source.Path("big").c_str(), out.root().c_str(),
              static_cast<char*>(nullptr));
      };
      break;
    case Work::kSettings:
      target = out.MakeFile("Velmora.ini", previous);
      body = [&] {
        execl(VELMORA_SETTINGS_WRITE_CHILD, VELMORA_SETTINGS_WRITE_CHILD, target.c_str(),
              static_cast<char*>(nullptr));
      };
      break;
    case Work::kSettingsAfterOutput:
      // The earlier output goes to another folder: the watch below is for
      // the settings' temporary.
      target = out.MakeFile("Velmora.ini", previous);
      body = [&] {
        execl(VELMORA_SETTINGS_WRITE_CHILD, VELMORA_SETTINGS_WRITE_CHILD, target.c_str(),
              earlier.Path("list.txt").c_str(), static_cast<char*>(nullptr));
      };
      break;
  }
  Outcome outcome;
  for (int attempt = 0; attempt < 5 && !outcome.caught; ++attempt) {
    if (attempt > 0) {
      // The work won the race: put the previous file back and try again.
      out.MakeFile(target.substr(out.root().size() + 1), previous);
    }
    outcome = InterruptOnce(body, out.root(), row.signal_number);
  }
  ASSERT_TRUE(outcome.caught) << "the work never ran long enough to be interrupted";
  EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == row.signal_number)
      << "status " << outcome.status;
  EXPECT_FALSE(HasTemporary(out.root()));
  EXPECT_EQ(ReadBytes(target), previous);
  if (row.work == Work::kSettingsAfterOutput) {
    EXPECT_EQ(ReadBytes(earlier.Path("list.txt")), "written before the settings\r\n");
    EXPECT_FALSE(HasTemporary(earlier.root()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Interrupted,
    ::testing::Values(
        Row{"ListSigint", Work::kList, SIGINT}, Row{"ListSigterm", Work::kList, SIGTERM},
        Row{"ListSighup", Work::kList, SIGHUP}, Row{"PageSigterm", Work::kPage, SIGTERM},
        Row{"PageSigint", Work::kPage, SIGINT}, Row{"CopySigint", Work::kCopy, SIGINT},
        Row{"CopySighup", Work::kCopy, SIGHUP}, Row{"SettingsSigterm", Work::kSettings, SIGTERM},
        Row{"SettingsSighup", Work::kSettings, SIGHUP},
        Row{"SettingsAfterOutputSigterm", Work::kSettingsAfterOutput, SIGTERM}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velmora
