#pragma once
// An office of the program's own: headless, with a profile and a pipe that
// no other office uses, ended when done. For batch runs that save their
// workbook as a file, and for tests. Unlike the user's office, this one is
// always ended, and no process of it is left behind.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/spreadsheet/calc/calc_module.h"
#include "platform/spreadsheet/calc/calc_spreadsheet.h"
#include "platform/spreadsheet/spreadsheet.h"

namespace velmora {

namespace calc {
class OfficeLink;
}

class OwnOffice final : public StartedOffice {
 public:
  // Starts the office with its profile and log under work_dir (an existing
  // folder that outlives the office) and waits until it accepts a
  // connection, at most deadline. kFailed when it does not start; nothing
  // is left running then.
  static SheetStatus Start(const std::string& work_dir, std::unique_ptr<OwnOffice>& office,
                           std::chrono::milliseconds deadline = std::chrono::seconds(30));

  // Ends the office (ShutDown).
  ~OwnOffice() override;
  OwnOffice(const OwnOffice&) = delete;
  OwnOffice& operator=(const OwnOffice&) = delete;

  // The pipe the office listens on: a name nobody can guess, so that no
  // other user can bind it first.
  const std::string& pipe_name() const override { return pipe_name_; }
  // Options for a CalcSpreadsheet that uses this office and never starts
  // another one.
  CalcOptions LayerOptions() const override;
  // The office's process id; it leads the office's process group.
  int process_id() const override { return pid_; }
  const std::string& folder() const override { return home_; }
  const std::vector<std::string>& socket_paths() const override { return sockets_; }
  // Arguments that make an office program run use this office's profile,
  // headless: such a run hands its own --accept over to this office.
  const std::vector<std::string>& profile_args() const { return profile_args_; }

  // Saves the office's one spreadsheet document as an .xlsx file at path
  // (Calc's own export filter), replacing a file there. kFailed when the
  // office holds no spreadsheet document or more than one, or the file
  // cannot be written.
  SheetStatus SaveAsXlsx(const std::string& path);

  // Closes every document unsaved, ends the office, waits for it and kills
  // its process group when it has not ended in time. Safe to call twice.
  void ShutDown() override;

 private:
  OwnOffice() = default;

  std::string pipe_name_;
  std::string home_;
  std::vector<std::string> profile_args_;
  int pid_ = -1;
  std::shared_ptr<calc::OfficeLink> link_;
  std::vector<std::string> sockets_;  // the office's own sockets, for a killed office
};

// Arguments for a headless office of its own profile folder (made when
// missing): the same arguments OwnOffice starts its office with, less the
// --accept argument.
std::vector<std::string> HeadlessOfficeArgs(const std::string& profile_dir);

// Ends an office that this program started and that listens on pipe_name:
// documents closed unsaved, the office told to end, and its process group
// (led by pid) killed when it has not ended within grace.
void EndOffice(const std::string& pipe_name, int pid,
               std::chrono::milliseconds grace = std::chrono::seconds(15));

}  // namespace velmora
