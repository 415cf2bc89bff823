#pragma once
// The one headless office of a test program: started before the first test,
// ended after the last, with its profile and pipe in a temporary folder.
#include <memory>
#include <string>

#include "platform/spreadsheet/calc/calc_spreadsheet.h"
#include "platform/spreadsheet/calc/own_office.h"
#include "platform/spreadsheet/spreadsheet.h"

namespace velmora::testing {

// The office, started on first use; a test that gets nullptr fails.
OwnOffice* TestOffice();

// A temporary folder that lives as long as the test program.
const std::string& ProgramTempDir();

// The spreadsheet layer on the test office.
std::unique_ptr<CalcSpreadsheet> LayerOnTestOffice();

}  // namespace velmora::testing
