// Finding, starting and losing an office: attach to a running office versus
// a new one, no office at all, an office killed or hung mid-sheet, and the
// program's own office saving its workbook. Each test starts what offices
// it needs and ends them; none is left running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "office_probe.h"
#include "platform/interrupt_cleanup.h"
#include "platform/spreadsheet/calc/calc_spreadsheet.h"
#include "platform/spreadsheet/calc/office_process.h"
#include "platform/spreadsheet/calc/own_office.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace velmora::testing {
namespace {

constexpr SheetStatus kOk = SheetStatus::kOk;
constexpr SheetStatus kFailed = SheetStatus::kFailed;
constexpr SheetStatus kOfficeGone = SheetStatus::kOfficeGone;

std::string UniquePipe(const char* what) {
  static int counter = 0;
  return std::string("velmora-test-") + what + "-" + std::to_string(getpid()) + "-" +
         std::to_string(counter++);
}

bool GroupEnded(int pid) { return calc::WaitForGroupEnd(pid, std::chrono::milliseconds(0)); }

// Ends, at the end of a test, an office that the layer started.
struct EndsStartedOffices {
  const CalcSpreadsheet& layer;
  std::string pipe;
  ~EndsStartedOffices() {
    for (int pid : layer.started_offices()) EndOffice(pipe, pid);
  }
};

// A stop signal takes effect when the process is next scheduled: waits
// until every process shows as stopped.
bool StoppedSoon(const std::vector<int>& pids) {
  if (pids.empty()) return false;
  for (int attempt = 0; attempt < 500; ++attempt) {
    bool all = true;
    for (int pid : pids) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      std::size_t close = line.rfind(')');
      if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'T') {
        all = false;
      }
    }
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string Name(Worksheet& sheet) {
  std::string name;
  EXPECT_EQ(sheet.GetName(name), kOk);
  return name;
}

// A run of the office program on the profile of a running office hands the
// --accept over to it and ends: that is an attach, and the sheet goes into
// the office's active workbook.
TEST(CalcOfficeTest, AttachHandsThePipeToTheRunningOffice) {
  TempTree temp;
  std::unique_ptr<OwnOffice> office;
  ASSERT_EQ(OwnOffice::Start(temp.root(), office), kOk);
  OfficeProbe probe(office->pipe_name());
  probe.OpenWorkbook();  // the user's workbook

  CalcOptions options = DefaultCalcOptions();
  options.pipe_name = UniquePipe("handover");
  options.soffice_args = office->profile_args();
  CalcSpreadsheet layer(options);
  EndsStartedOffices ends{layer, options.pipe_name};
  std::unique_ptr<SpreadsheetApplication> app;
  ASSERT_EQ(layer.Attach(app), kOk);
  EXPECT_TRUE(layer.started_offices().empty());

  std::unique_ptr<Workbook> workbook;
  ASSERT_EQ(app->GetActiveWorkbook(workbook), kOk);
  ASSERT_NE(workbook, nullptr);
  std::unique_ptr<Worksheet> sheet;
  ASSERT_EQ(workbook->SheetsAdd(sheet), kOk);
  EXPECT_EQ(Name(*sheet), "Sheet2");
  EXPECT_EQ(probe.SheetNames(), (std::vector<std::string>{"Sheet1", "Sheet2"}));

  // The office now listens on the pipe: another layer connects directly.
  CalcSpreadsheet again(options);
  ASSERT_EQ(again.Attach(app), kOk);
  EXPECT_TRUE(again.started_offices().empty());

  const int pid = office->process_id();
  sheet.reset();
  workbook.reset();
  app.reset();
  office->ShutDown();
  EXPECT_TRUE(GroupEnded(pid));
}

// With no office running, the run starts a new one: the attach fails and
// the create hands out that office, which has no workbook yet.
TEST(CalcOfficeTest, CreateHandsOutTheOfficeTheFailedAttachStarted) {
  TempTree temp;
  CalcOptions options = DefaultCalcOptions();
  options.pipe_name = UniquePipe("create");
  options.soffice_args = HeadlessOfficeArgs(temp.Path("profile"));
  CalcSpreadsheet layer(options);
  EndsStartedOffices ends{layer, options.pipe_name};

  std::unique_ptr<SpreadsheetApplication> app;
  EXPECT_EQ(layer.Attach(app), kFailed);
  EXPECT_EQ(app, nullptr);
  ASSERT_EQ(layer.started_offices().size(), 1u);
  const int pid = layer.started_offices()[0];

  ASSERT_EQ(layer.Create(app), kOk);
  EXPECT_EQ(app->PutVisible(true), kOk);  // headless: nothing to show
  std::unique_ptr<Workbook> workbook;
  ASSERT_EQ(app->GetActiveWorkbook(workbook), kOk);
  EXPECT_EQ(workbook, nullptr);
  ASSERT_EQ(app->WorkbooksAdd(workbook), kOk);
  std::unique_ptr<Worksheet> sheet;
  ASSERT_EQ(workbook->GetActiveSheet(sheet), kOk);
  EXPECT_EQ(Name(*sheet), "Sheet1");
  EXPECT_EQ(sheet->PutCell(1, 1, "new office"), kOk);
  EXPECT_EQ(sheet->Flush(), kOk);
  sheet.reset();
  workbook.reset();
  app.reset();

  // The next export attaches to it; no second office starts.
  ASSERT_EQ(layer.Attach(app), kOk);
  ASSERT_EQ(app->GetActiveWorkbook(workbook), kOk);
  ASSERT_NE(workbook, nullptr);
  EXPECT_EQ(layer.started_offices().size(), 1u);
  workbook.reset();
  app.reset();

  EndOffice(options.pipe_name, pid);
  EXPECT_TRUE(GroupEnded(pid));
}

// A PATH handed down to root (sudo -E) must not choose the office program:
// a planted program of the office's bare name never runs as root; for
// another user the PATH is theirs to choose.
TEST(CalcOfficeTest, RootNeverStartsAnOfficeProgramFoundOnTheCallersPath) {
  TempTree tree;
  const std::string folder = tree.MakeFolder("bin");
  const std::string marker = tree.Path("ran");
  const std::string name = "velmora-planted-office-" + std::to_string(getpid());
  tree.MakeFile("bin/" + name, "#!/bin/sh\ntouch '" + marker + "'\n");
  ASSERT_EQ(chmod((folder + "/" + name).c_str(), 0755), 0);
  const char* old_path = std::getenv("PATH");
  std::string saved = old_path ? old_path : "";
  setenv("PATH", (folder + ":" + saved).c_str(), 1);
  int pid = -1;
  int error = calc::SpawnOffice(name, {}, "", pid);
  setenv("PATH", saved.c_str(), 1);
  if (error == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  if (geteuid() == 0) {
    EXPECT_NE(error, 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
  } else {
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(std::filesystem::exists(marker));
  }
}

TEST(CalcOfficeTest, NoOfficeToStartFailsWithinTheDeadline) {
  CalcOptions options = DefaultCalcOptions();
  options.pipe_name = UniquePipe("none");
  options.soffice = "/nonexistent/velmora-soffice";
  {
    CalcSpreadsheet layer(options);
    std::unique_ptr<SpreadsheetApplication> app;
    EXPECT_EQ(layer.Attach(app), kFailed);
    EXPECT_EQ(layer.Create(app), kFailed);
    EXPECT_EQ(app, nullptr);
    EXPECT_TRUE(layer.started_offices().empty());
  }
  // A program that starts but never listens: the connect deadline ends the
  // wait; it is not taken for an office that handed over.
  options.soffice = "/bin/sh";
  options.soffice_args = {"-c", "exec sleep 60"};
  options.connect_deadline = std::chrono::seconds(1);
  CalcSpreadsheet layer(options);
  std::unique_ptr<SpreadsheetApplication> app;
  EXPECT_EQ(layer.Attach(app), kFailed);
  ASSERT_EQ(layer.started_offices().size(), 1u);
  const int pid = layer.started_offices()[0];
  calc::KillGroup(pid);
  EXPECT_TRUE(GroupEnded(pid));
}

// The office dies mid-sheet: one distinct status from then on, no hang.
TEST(CalcOfficeTest, KilledOfficeGivesOfficeGone) {
  TempTree temp;
  std::unique_ptr<OwnOffice> office;
  ASSERT_EQ(OwnOffice::Start(temp.root(), office), kOk);
  CalcOptions options = office->LayerOptions();  // never starts another office
  CalcSpreadsheet layer(options);
  std::unique_ptr<SpreadsheetApplication> app;
  std::unique_ptr<Workbook> workbook;
  std::unique_ptr<Worksheet> sheet;
  ASSERT_EQ(layer.Attach(app), kOk);
  ASSERT_EQ(app->WorkbooksAdd(workbook), kOk);
  ASSERT_EQ(workbook->GetActiveSheet(sheet), kOk);
  for (int row = 1; row <= 2000; ++row) {
    ASSERT_EQ(sheet->PutCell(row, 1, std::int64_t{row}), kOk);
    if (row == 1000) {
      ASSERT_EQ(sheet->Flush(), kOk);
    }
  }

  // The office proper crashes; its launcher then ends too.
  const int pid = office->process_id();
  const std::vector<int> office_processes = calc::OfficeProcesses(pid);
  ASSERT_FALSE(office_processes.empty());
  for (int process : office_processes) kill(process, SIGKILL);
  ASSERT_TRUE(calc::WaitForGroupEnd(pid, std::chrono::seconds(10)));

  EXPECT_EQ(sheet->Flush(), kOfficeGone);
  EXPECT_EQ(sheet->PutCell(1, 1, "x"), kOfficeGone);
  EXPECT_EQ(sheet->PutName("x"), kOfficeGone);
  CellContent cell;
  EXPECT_EQ(sheet->GetCell(1, 1, cell), kOfficeGone);
  std::unique_ptr<Worksheet> added;
  EXPECT_EQ(workbook->SheetsAdd(added), kOfficeGone);
  EXPECT_EQ(app->GetActiveWorkbook(workbook), kOfficeGone);
  EXPECT_EQ(layer.Attach(app), kFailed);         // nothing listens any more
  EXPECT_TRUE(layer.started_offices().empty());  // and none is started in its place
  office->ShutDown();
  EXPECT_TRUE(GroupEnded(pid));
}

// An office that stops answering: the call deadline cuts the connection.
TEST(CalcOfficeTest, HungOfficeMeetsTheCallDeadline) {
  TempTree temp;
  std::unique_ptr<OwnOffice> office;
  ASSERT_EQ(OwnOffice::Start(temp.root(), office), kOk);
  CalcOptions options = office->LayerOptions();
  options.call_deadline = std::chrono::seconds(2);
  CalcSpreadsheet layer(options);
  std::unique_ptr<SpreadsheetApplication> app;
  std::unique_ptr<Workbook> workbook;
  std::unique_ptr<Worksheet> sheet;
  ASSERT_EQ(layer.Attach(app), kOk);
  ASSERT_EQ(app->WorkbooksAdd(workbook), kOk);
  ASSERT_EQ(workbook->GetActiveSheet(sheet), kOk);
  ASSERT_EQ(sheet->PutCell(1, 1, "before"), kOk);

  const int pid = office->process_id();
  ASSERT_EQ(kill(-pid, SIGSTOP), 0);
  ASSERT_TRUE(StoppedSoon(calc::OfficeProcesses(pid)));
  EXPECT_EQ(sheet->PutName("stopped"), kOfficeGone);
  EXPECT_EQ(sheet->PutCell(2, 1, "after"), kOfficeGone);
  kill(-pid, SIGCONT);
  sheet.reset();
  workbook.reset();
  app.reset();
  office->ShutDown();
  EXPECT_TRUE(GroupEnded(pid));
}

TEST(CalcOfficeTest, OwnOfficeSavesItsOneWorkbookAsXlsx) {
  TempTree temp;
  std::unique_ptr<OwnOffice> office;
  ASSERT_EQ(OwnOffice::Start(temp.root(), office), kOk);
  const std::string xlsx = temp.Path("tree.xlsx");
  EXPECT_EQ(office->SaveAsXlsx(xlsx), kFailed);  // no workbook yet
  EXPECT_FALSE(std::filesystem::exists(xlsx));

  CalcOptions options = office->LayerOptions();
  CalcSpreadsheet layer(options);
  std::unique_ptr<SpreadsheetApplication> app;
  std::unique_ptr<Workbook> workbook;
  std::unique_ptr<Worksheet> sheet;
  ASSERT_EQ(layer.Attach(app), kOk);
  ASSERT_EQ(app->WorkbooksAdd(workbook), kOk);
  ASSERT_EQ(workbook->GetActiveSheet(sheet), kOk);
  ASSERT_EQ(sheet->PutCell(1, 1, "フォルダ"), kOk);
  ASSERT_EQ(sheet->PutName("tree"), kOk);
  std::unique_ptr<Worksheet> second;
  ASSERT_EQ(workbook->SheetsAdd(second), kOk);
  ASSERT_EQ(second->PutCell(1, 1, std::int64_t{7}), kOk);
  ASSERT_EQ(second->PutCell(2, 2, "00123"), kOk);
  ASSERT_EQ(second->Flush(), kOk);

  ASSERT_EQ(office->SaveAsXlsx(xlsx), kOk);
  EXPECT_EQ(ReadBytes(xlsx).substr(0, 2), "PK");
  EXPECT_EQ(office->SaveAsXlsx(temp.Path("missing/tree.xlsx")), kFailed);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.root()),
                          std::filesystem::directory_iterator()),
            2);  // the office's folder and the workbook; no temporary file

  // Read back: the file opened in the office holds the sheets and cells.
  OfficeProbe probe(office->pipe_name());
  sheet.reset();
  second.reset();
  workbook.reset();
  probe.CloseAllDocuments();
  probe.OpenFile(xlsx);
  EXPECT_EQ(probe.SheetNames(), (std::vector<std::string>{"tree", "Sheet2"}));
  ASSERT_EQ(app->GetActiveWorkbook(workbook), kOk);
  ASSERT_NE(workbook, nullptr);
  ASSERT_EQ(workbook->GetActiveSheet(sheet), kOk);
  std::string name;
  ASSERT_EQ(sheet->GetName(name), kOk);
  EXPECT_EQ(name, "Sheet2");  // the sheet added last stays the active one
  CellContent cell;
  ASSERT_EQ(sheet->GetCell(1, 1, cell), kOk);
  EXPECT_EQ(cell.number, 7);
  ASSERT_EQ(sheet->GetCell(2, 2, cell), kOk);
  EXPECT_EQ(cell.kind, CellContent::Kind::kText);
  EXPECT_EQ(cell.text, "00123");

  probe.OpenWorkbook();  // two workbooks: which one to save is unclear
  EXPECT_EQ(office->SaveAsXlsx(xlsx), kFailed);

  const int pid = office->process_id();
  sheet.reset();
  workbook.reset();
  app.reset();
  office->ShutDown();
  EXPECT_TRUE(GroupEnded(pid));
}

}  // namespace
}  // namespace velmora::testing

namespace velmora::testing {
namespace {

// Another user binds the pipe's socket first and listens: the layer finds
// out before it says a word and refuses at once, also to start an office
// in its place; the own office's pipe is one nobody can guess.
TEST(CalcOfficeTest, PipeBoundByAnotherUserIsRefusedAtOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string pipe = UniquePipe("impostor");
  const std::string socket_path = "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + pipe;
  const pid_t impostor = fork();
  ASSERT_GE(impostor, 0);
  if (impostor == 0) {
    const std::string script =
        "import socket,time\n"
        "s=socket.socket(socket.AF_UNIX)\n"
        "s.bind('" +
        socket_path +
        "')\n"
        "s.listen(5)\n"
        "time.sleep(60)\n";
    execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
           "/usr/bin/python3", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 500 && !std::filesystem::exists(socket_path); ++i) usleep(10000);
  ASSERT_TRUE(std::filesystem::exists(socket_path));

  CalcOptions options = DefaultCalcOptions();
  options.pipe_name = pipe;
  CalcSpreadsheet layer(options);
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<SpreadsheetApplication> app;
  EXPECT_EQ(layer.Attach(app), SheetStatus::kRefused);
  EXPECT_EQ(layer.Create(app), SheetStatus::kRefused);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(layer.started_offices().empty());
  // The file made to look like ours: the listening process still is not.
  ASSERT_EQ(chown(socket_path.c_str(), getuid(), getgid()), 0);
  EXPECT_EQ(layer.Attach(app), SheetStatus::kRefused);
  kill(impostor, SIGKILL);
  waitpid(impostor, nullptr, 0);
  unlink(socket_path.c_str());

  // A socket file of another user that nobody listens on is refused too.
  ASSERT_EQ(0, system(("setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c "
                       "\"import socket; socket.socket(socket.AF_UNIX).bind('" +
                       socket_path + "')\"")
                          .c_str()));
  EXPECT_EQ(layer.Attach(app), SheetStatus::kRefused);
  unlink(socket_path.c_str());
}

}  // namespace
}  // namespace velmora::testing

namespace velmora::testing {
namespace {

// While the office holds a lock for the program, SIGTERM waits for the step
// to end (the lock given back), then the cleanups run and the program ends
// with the signal, also when the signal is taken by another thread.
TEST(CalcOfficeTest, SignalWaitsForTheStepThatHoldsALock) {
  TempTree temp;
  const std::string temporary = temp.MakeFile("temporary", "x");
  const std::string step_done = temp.Path("step-done");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InterruptCleanup cleanup = InterruptCleanup::UnlinkFile(temporary);
    std::thread other([] { pause(); });  // a thread that may take the signal
    HoldInterrupts();
    (void)!write(ready[1], "h", 1);
    usleep(300000);
    close(open(step_done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    ReleaseInterrupts();
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(std::filesystem::exists(step_done)) << "the step was cut";
  EXPECT_FALSE(std::filesystem::exists(temporary)) << "the cleanups did not run";
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace velmora::testing

namespace velmora::testing {
namespace {

// A program whose own office runs is ended by SIGTERM, SIGINT or SIGHUP: the
// office's processes are killed and its folder removed, and the program
// ends with the signal.
TEST(CalcOfficeTest, InterruptEndsTheOwnOfficeAndRemovesItsFolder) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TempTree temp;
    const StartedProgram started = StartUntilFirstLine({VELMORA_OWN_OFFICE_CHILD, temp.root()});
    const pid_t child = started.pid;
    ASSERT_GE(child, 0);
    const std::string& line = started.first_line;
    std::istringstream fields(line);
    int office = 0;
    std::string folder, pipe_name;
    ASSERT_TRUE(fields >> office >> folder >> pipe_name) << "no office started: [" << line << "]";
    const std::string socket_path = "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + pipe_name;
    ASSERT_TRUE(std::filesystem::exists(socket_path)) << socket_path;
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    kill(child, sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(calc::WaitForGroupEnd(office, std::chrono::seconds(10))) << sig;
    EXPECT_FALSE(std::filesystem::exists(folder)) << sig;
    EXPECT_FALSE(std::filesystem::exists(socket_path)) << sig;
  }
}

}  // namespace
}  // namespace velmora::testing
