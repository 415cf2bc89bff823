#pragma once
// Passes every call on to a real spreadsheet and lets a test watch them:
// how often the writer attached and created, and a hook that runs before a
// chosen cell write (where a test makes the office go away).
#include <functional>
#include <memory>

#include "platform/spreadsheet/spreadsheet.h"

namespace velmora::testing {

class WatchingSpreadsheet : public Spreadsheet {
 public:
  explicit WatchingSpreadsheet(Spreadsheet& inner) : inner_(inner) {}

  SheetStatus Attach(std::unique_ptr<SpreadsheetApplication>& app) override;
  SheetStatus Create(std::unique_ptr<SpreadsheetApplication>& app) override;

  int attaches = 0;
  int creates = 0;
  int cell_writes = 0;
  // Runs before cell write number before_cell_write (from 1), once.
  int before_cell_write = 0;
  std::function<void()> hook;

 private:
  Spreadsheet& inner_;
};

}  // namespace velmora::testing
