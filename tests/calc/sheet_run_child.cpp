// A program that adds folder-like sheets to the active workbook of the
// office on a pipe, as a walk does, and tells when five are made.
//
//   sheet_run_child PIPE busy    goes on adding sheets until a signal ends it
//   sheet_run_child PIPE stall   stops in the middle of the sixth sheet's fill
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/spreadsheet/calc/calc_spreadsheet.h"

using velmora::SheetStatus;

namespace {

bool Fill(velmora::Worksheet& sheet, int number) {
  const std::pair<const char*, int> widths[] = {
      {"A:A", 12}, {"B:B", 50}, {"c:c", 15}, {"d:d", 10}, {"E:E", 15}};
  for (auto [columns, width] : widths) {
    if (sheet.PutColumnWidth(columns, width) != SheetStatus::kOk) return false;
  }
  for (const char* columns : {"C:C", "E:E"}) {
    if (sheet.PutNumberFormatLocal(columns, "m/d h:mm AM/PM") != SheetStatus::kOk) return false;
  }
  for (int k = 1; k <= 20; ++k) {
    if (sheet.PutCell(4 + k, 2, "f" + std::to_string(k)) != SheetStatus::kOk) return false;
  }
  return sheet.PutName("s" + std::to_string(number)) == SheetStatus::kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const bool stall = std::strcmp(argv[2], "stall") == 0;
  velmora::CalcOptions options = velmora::DefaultCalcOptions();
  options.pipe_name = argv[1];
  options.may_start_office = false;
  velmora::CalcSpreadsheet layer(options);
  for (int number = 1;; ++number) {
    std::unique_ptr<velmora::SpreadsheetApplication> app;
    std::unique_ptr<velmora::Workbook> workbook;
    std::unique_ptr<velmora::Worksheet> sheet;
    if (layer.Attach(app) != SheetStatus::kOk ||
        app->GetActiveWorkbook(workbook) != SheetStatus::kOk || workbook == nullptr ||
        workbook->SheetsAdd(sheet) != SheetStatus::kOk) {
      return 1;
    }
    if (stall && number == 6) {
      sheet->PutColumnWidth("A:A", 12);
      sheet->PutCell(5, 2, "half");
      for (;;) pause();
    }
    if (!Fill(*sheet, number)) return 1;
    if (number == 5) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
  }
}
