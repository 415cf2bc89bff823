#pragma once
// The live-Calc layer as a module of its own (a shared library loaded on
// first need), so that a program links no office library: only the sheet
// commands that talk to a running office load it, and when it or
// LibreOffice's libraries are missing those say so and everything else
// works.
//
// This header needs no office header; the module's objects are used through
// the spreadsheet interface.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/spreadsheet/spreadsheet.h"

namespace velmora {

struct CalcOptions {
  std::string pipe_name;  // see DefaultPipeName
  // The program run to start an office, and arguments put before the
  // --accept argument (none for the user's own office).
  std::string soffice;
  std::vector<std::string> soffice_args;
  // False: only an office already listening on the pipe is used; nothing
  // is ever started (an office of the program's own that went away must
  // not be replaced by the user's).
  bool may_start_office = true;
  // How long a started office may take until it accepts a connection, and
  // how long any one call may wait for the office.
  std::chrono::milliseconds connect_deadline{30000};
  std::chrono::milliseconds call_deadline{30000};
};

// The variable VELMORA_PIPE when set and not empty, else "velmora-" and
// the user id.
std::string DefaultPipeName();

// DefaultPipeName and the office program in PATH.
CalcOptions DefaultCalcOptions();

// A headless office of the program's own (see platform/spreadsheet/calc/own_office.h).
class StartedOffice {
 public:
  virtual ~StartedOffice() = default;
  virtual const std::string& pipe_name() const = 0;
  // Options for a layer that uses this office and never starts another.
  virtual CalcOptions LayerOptions() const = 0;
  virtual int process_id() const = 0;
  // The folder that holds its profile and log.
  virtual const std::string& folder() const = 0;
  // The socket files the office made for itself (its instance socket),
  // which it leaves behind when it is killed.
  virtual const std::vector<std::string>& socket_paths() const = 0;
  // Closes every document unsaved and ends the office. Safe to call twice.
  virtual void ShutDown() = 0;
};

class CalcModule {
 public:
  // The spreadsheet interface on LibreOffice Calc over the options' pipe.
  virtual std::unique_ptr<Spreadsheet> NewSpreadsheet(const CalcOptions& options) = 0;
  // Starts a headless office with its profile under work_dir; kFailed when
  // it does not start. Ended and its folder removed on an interrupting
  // signal as well.
  virtual SheetStatus StartOffice(const std::string& work_dir,
                                  std::unique_ptr<StartedOffice>& office) = 0;
  // Round trips to offices since the module was loaded: one for each
  // answer the office sent back.
  virtual std::uint64_t RoundTrips() = 0;

 protected:
  ~CalcModule() = default;
};

// Loads the module once and hands out its one instance; nullptr, with the
// reason in the user's words, when the module or the office's libraries
// cannot be loaded (the reason is then the same on every later call).
CalcModule* LoadCalcModule(std::string& reason);

}  // namespace velmora
