#pragma once
// What both spreadsheet implementations read the same way: how a text put
// into a cell is typed (the few forms that become numbers; everything else
// is stored as text, exactly as given), and the column range texts ("A:A",
// "c:c", "B") and cell addresses ("A1", "$C$12") the sheet writers pass,
// letters in either case, and how long a sheet name may be.
#include <string>
#include <string_view>

namespace velmora {

// True, with the spreadsheet's date serial (days since 1899-12-30, the time
// of day as a fraction), for "yyyy/MM/dd H:mm:ss" or "yyyy/MM/dd": a year of
// four digits, month and day of two, an hour of one or two, minutes and
// seconds of two, all of them in range. True, with the number, for decimal
// digits that the number gives back unchanged: "0", or up to 15 digits with
// no leading zero. False for every other text.
bool TextAsNumber(std::string_view text, double& number);

// Columns count from 1 ("A" is 1, "XFD" is 16384). False for a text that is
// no column range, a range that runs backwards or a column past 16384.
bool ParseColumnRange(std::string_view text, int& first, int& last);

// False for a text that is no single cell address, or a row of 0.
bool ParseCellAddress(std::string_view text, int& row, int& column);

// A sheet name as the spreadsheet file format can hold it: at most 31
// UTF-16 units, so the first characters of valid UTF-8 text up to that
// count, a character outside the basic plane counting two; never half of
// one.
inline constexpr std::size_t kMaxSheetNameUnits = 31;
std::string SheetNameCut(std::string_view name);

}  // namespace velmora
