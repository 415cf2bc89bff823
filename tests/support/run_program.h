#pragma once
// Runs a program as a user runs it and keeps its exit status, standard
// output and standard error.
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

struct ProgramRun {
  int status = -1;  // -1 when it did not exit
  std::string out;
  std::string err;
};

struct ProgramCall {
  std::vector<std::string> argv;                         // argv[0] looked up in PATH
  std::vector<std::pair<std::string, std::string>> env;  // set in the child
  std::string cwd;                                       // working folder, when not empty
  std::string stdout_path;  // when not empty, standard output is appended to this file (">>")
};

ProgramRun RunProgram(const ProgramCall& call);
// The program and its arguments alone, in cwd when it is not empty.
ProgramRun RunArgv(std::vector<std::string> argv, std::string cwd = "");

// A program started and left running once it has written its first line
// (without the line break) to standard output; pid is -1 when it could not
// be started. The caller ends and waits for it.
struct StartedProgram {
  int pid = -1;
  std::string first_line;
};
StartedProgram StartUntilFirstLine(const std::vector<std::string>& argv);

}  // namespace velmora::testing
