#pragma once
// The batch program's commands, apart from main so that tests can run them.
#include <ostream>
#include <string>
#include <vector>

namespace velmora {

// Exit status: 0 all done; 1 finished but something was skipped or
// reported, or could not start; 2 bad usage.
inline constexpr int kExitDone = 0;
inline constexpr int kExitReported = 1;
inline constexpr int kExitUsage = 2;

struct CliOptions {
  // --help or --version asked for: nothing else is checked or run.
  bool help = false;
  bool version = false;
  std::string command;
  std::vector<std::string> operands;
  std::string pattern = "*.*";
  bool days = false;
  long long day_from = 0;
  long long day_about = 0;
  std::string out;
  std::string xlsx;
  // Walk options: 0 threads means one per core; names matching an exclude
  // pattern are left out below the start folder; one_file_system keeps the
  // walk on the start folder's file system.
  unsigned threads = 0;
  std::vector<std::string> excludes;
  bool one_file_system = false;
  // The text list's encoding: "" (the file system's bytes), "utf-8-bom" or
  // "cp932".
  std::string encoding;
  // The credentials file for a share (as smbclient's --authentication-file).
  std::string authentication_file;
};

// Parses the arguments after the program name. Returns "" or what is wrong.
std::string ParseCliArgs(const std::vector<std::string>& args, CliOptions& options);

// Runs the command. The help and the version go to out; messages go to err;
// the list (without --out) goes to standard output.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kCliHelp;
// "velmora-cli " and the version, one line.
std::string CliVersionLine();

}  // namespace velmora
