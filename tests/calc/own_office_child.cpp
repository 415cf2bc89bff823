// A program that starts an office of its own through the live-Calc module,
// as the batch program and the window would, prints the office's process id
// folder and pipe, and waits for a signal.
//
//   own_office_child WORK_DIR
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/spreadsheet/calc/calc_module.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string why;
  velmora::CalcModule* module = velmora::LoadCalcModule(why);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  std::unique_ptr<velmora::StartedOffice> office;
  if (module->StartOffice(argv[1], office) != velmora::SheetStatus::kOk) return 1;
  std::printf("%d %s %s\n", office->process_id(), office->folder().c_str(),
              office->pipe_name().c_str());
  std::fflush(stdout);
  for (;;) pause();
}
