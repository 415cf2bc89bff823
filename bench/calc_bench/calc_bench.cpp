// Times a folder sheet through the Calc layer against a headless office of
// its own: the whole export of a folder of N files (facts read from disk
// included), and the same six cells per row written straight through the
// layer.
//
//   calc_bench [N]   (default 10000)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "output/sheets.h"
#include "platform/spreadsheet/calc/calc_spreadsheet.h"
#include "platform/spreadsheet/calc/own_office.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  // An argument that is not a number reads as 0, and then neither loop runs.
  const long files = argc > 1 ? std::atol(argv[1]) : 10000;
  // A writable array, because mkdtemp puts the name it made in place of the X's.
  char pattern[] = "/tmp/velmora-calc-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string work = pattern;
  const std::string folder = work + "/folder";
  std::filesystem::create_directories(folder);
  for (long i = 0; i < files; ++i) {
    const std::string path = folder + "/file" + std::to_string(i) + ".htm";
    // The files stay empty: only their names and facts matter to the sheet. The names run from
    // file0.htm to file(N-1).htm, and the filter *.htm below takes them.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) close(fd);
  }

  // A failed measurement sets this to 1 without stopping the run, so the second is still tried
  // after the first fails.
  int status = 0;
  {
    Clock::time_point start = Clock::now();
    std::unique_ptr<OwnOffice> office;
    if (OwnOffice::Start(work, office) != SheetStatus::kOk) {
      std::fprintf(stderr, "calc_bench: no office could be started\n");
      std::filesystem::remove_all(work);
      return 1;
    }
    std::printf("office start: %.2f s\n", Seconds(start));
    CalcSpreadsheet calc(office->LayerOptions());

    Session session;
    session.view.SetDir1Folder(folder);
    session.view.SetStrFilterText("*.htm");
    SubfolderList list1;
    start = Clock::now();
    SheetExport result = ExportFolderSheet(session, calc, list1);
    std::printf("folder sheet of %ld files (facts read, rows written): %.2f s%s\n", files,
                Seconds(start), result == SheetExport::kMade ? "" : " FAILED");
    if (result != SheetExport::kMade) status = 1;

    std::unique_ptr<SpreadsheetApplication> app;
    std::unique_ptr<Workbook> workbook;
    std::unique_ptr<Worksheet> sheet;
    start = Clock::now();
    // Each step runs only if the one before it succeeded. The clock is already running, so
    // attaching and adding the sheet count towards the time.
    if (calc.Attach(app) == SheetStatus::kOk &&
        app->GetActiveWorkbook(workbook) == SheetStatus::kOk && workbook &&
        workbook->SheetsAdd(sheet) == SheetStatus::kOk) {
      for (long k = 1; k <= files; ++k) {
        // Rows begin at 5: k = 1 goes to row 5, k = 10000 to row 10004.
        const int row = static_cast<int>(4 + k);
        sheet->PutCell(row, 3, "2026/01/05 4:03:09");
        sheet->PutCell(row, 4, std::to_string(k));
        sheet->PutCell(row, 5, "2026/01/05 4:03:09");
        // Stays within 0 to 364; k = 365 gives 0 again.
        sheet->PutCell(row, 6, std::int64_t{k % 365});
        sheet->PutCell(row, 1, std::int64_t{k});
        sheet->PutCell(row, 2, "file" + std::to_string(k) + ".htm");
      }
      // Flush comes before the time is printed, so the figure includes it.
      if (sheet->Flush() != SheetStatus::kOk) status = 1;
      std::printf("%ld rows of six cells through the layer: %.2f s\n", files, Seconds(start));
    } else {
      status = 1;
    }
    // Released in the reverse of the order they were obtained, and before the office they came
    // from is shut down.
    sheet.reset();
    workbook.reset();
    app.reset();
    office->ShutDown();
  }
  // Only after the block has ended, when the office started in this folder is gone.
  std::filesystem::remove_all(work);
  return status;
}
