// The entry point of the live-Calc module: the one symbol it exports.
#include "platform/spreadsheet/calc/calc_module.h"
#include "platform/spreadsheet/calc/calc_spreadsheet.h"
#include "platform/spreadsheet/calc/interrupt_hold.h"
#include "platform/spreadsheet/calc/office_link.h"
#include "platform/spreadsheet/calc/own_office.h"

namespace velmora {
namespace {

class Module final : public CalcModule {
 public:
  std::unique_ptr<Spreadsheet> NewSpreadsheet(const CalcOptions& options) override {
    return std::make_unique<CalcSpreadsheet>(options);
  }
  SheetStatus StartOffice(const std::string& work_dir,
                          std::unique_ptr<StartedOffice>& office) override {
    std::unique_ptr<OwnOffice> started;
    SheetStatus status = OwnOffice::Start(work_dir, started);
    office = std::move(started);
    return status;
  }
  std::uint64_t RoundTrips() override { return calc::OfficeLink::RoundTrips(); }
};

}  // namespace
}  // namespace velmora

// hold and release: the loading program's HoldInterrupts and
// ReleaseInterrupts, whose signal handlers are the installed ones; install
// and handler_waiting: its InstallInterruptHandlers, which puts them in
// place, and InterruptHandlerWaiting.
extern "C" __attribute__((visibility("default"))) velmora::CalcModule* velmora_calc_module_v3(
    void (*hold)(), void (*release)(), void (*install)(), bool (*handler_waiting)()) {
  velmora::calc::Holds().hold = hold;
  velmora::calc::Holds().release = release;
  velmora::calc::Holds().install = install;
  velmora::calc::Holds().handler_waiting = handler_waiting;
  static velmora::Module module;
  return &module;
}
