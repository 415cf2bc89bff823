#pragma once
// A worksheet's part (xl/worksheets/sheetN.xml), written from the sheet's
// cells: its extent, its view (the first sheet is the one shown), each set
// column's width and format, then its rows. A cell in a column with a
// number format takes that format; a text that the office would read as a
// value (platform/spreadsheet/spreadsheet_cells.h) the text format "@".
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/spreadsheet/xlsx/cell_formats.h"
#include "platform/spreadsheet/xlsx/sheet_data.h"
#include "platform/sys_error.h"

namespace velmora::xlsx {

// The most bytes a cell's text may have in the file.
inline constexpr std::size_t kMaxCellTextBytes = 32767;

// More bytes than the part of data can have.
std::uint64_t WorksheetPartBound(const SheetData& data);

// Hands the part to feed in pieces of some 256 KiB, the cell formats made
// as they are first used. EINVAL (no path) for a text longer than the file
// allows; else feed's first error.
SysError WorksheetPart(SheetData& data, bool first_sheet, CellFormats& formats,
                       const std::function<SysError(std::string_view)>& feed);

}  // namespace velmora::xlsx
