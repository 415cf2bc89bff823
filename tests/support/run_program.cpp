/*
 * Runs child programs for tests in two ways. RunProgram sends the child's standard output and
 * standard error to in-memory files, waits for its end and only then reads them, so a child that
 * writes a lot cannot block on a full pipe. StartUntilFirstLine uses a pipe instead and returns at
 * the first line break or at the end of the output, without waiting for the child itself.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace velmora::testing {
namespace {

std::string TextOf(int fd) {
  std::string text;
  // The child wrote through the same open file, whose offset now stands at the end of the output;
  // without the seek the first read would return nothing.
  lseek(fd, 0, SEEK_SET);
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

}  // namespace

ProgramRun RunProgram(const ProgramCall& call) {
  int out_fd = memfd_create("program-out", MFD_CLOEXEC);
  int err_fd = memfd_create("program-err", MFD_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) {
    if (!call.cwd.empty() && chdir(call.cwd.c_str()) != 0) _exit(126);
    int stdout_fd = out_fd;
    // The file must exist already, because open is not asked to create it. out_fd then stays
    // empty, and so does the run's out.
    if (!call.stdout_path.empty())
      stdout_fd = open(call.stdout_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    dup2(stdout_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    for (const auto& [name, value] : call.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> raw;
    for (const std::string& arg : call.argv) raw.push_back(const_cast<char*>(arg.c_str()));
    raw.push_back(nullptr);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = TextOf(out_fd);
  run.err = TextOf(err_fd);
  return run;
}

ProgramRun RunArgv(std::vector<std::string> argv, std::string cwd) {
  ProgramCall call;
  call.argv = std::move(argv);
  call.cwd = std::move(cwd);
  return RunProgram(call);
}

StartedProgram StartUntilFirstLine(const std::vector<std::string>& argv) {
  StartedProgram started;
  int out[2];
  if (pipe(out) != 0) return started;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  started.pid = fork();
  if (started.pid == 0) {
    dup2(out[1], 1);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  char c;
  while (started.pid > 0 && read(out[0], &c, 1) == 1 && c != '\n') started.first_line += c;
  close(out[0]);
  return started;
}

}  // namespace velmora::testing
