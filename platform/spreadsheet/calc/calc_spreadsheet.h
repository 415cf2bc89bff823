#pragma once
// The spreadsheet interface on LibreOffice Calc, spoken to over UNO through
// a named pipe.
//
// Attach connects to an office that listens on the pipe. When nothing
// listens it runs the office program with --accept on that pipe: when an
// office of the same profile is running already, that run makes it listen
// and ends at once, and the attach succeeds; otherwise the run is a new
// office, the attach fails and Create hands out that office. An office
// found here or started here is the user's: nothing here ever closes or
// ends it.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/spreadsheet/calc/calc_module.h"
#include "platform/spreadsheet/spreadsheet.h"

namespace velmora {

class CalcSpreadsheet final : public Spreadsheet {
 public:
  explicit CalcSpreadsheet(CalcOptions options);
  ~CalcSpreadsheet() override;
  CalcSpreadsheet(const CalcSpreadsheet&) = delete;
  CalcSpreadsheet& operator=(const CalcSpreadsheet&) = delete;

  SheetStatus Attach(std::unique_ptr<SpreadsheetApplication>& app) override;
  SheetStatus Create(std::unique_ptr<SpreadsheetApplication>& app) override;

  // Process ids of the new offices this object started (each leads its own
  // process group). They belong to the user: only a test ends them.
  const std::vector<int>& started_offices() const { return started_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::vector<int> started_;
};

}  // namespace velmora
