#pragma once
// Column range texts ("A:A", "c:c", "B") and cell addresses ("A1", "$C$12")
// as the sheet writers pass them, letters in either case.
#include <string_view>

namespace velmora::calc {

// Columns count from 1 ("A" is 1, "XFD" is 16384). False for a text that is
// no column range, a range that runs backwards or a column past 16384.
bool ParseColumnRange(std::string_view text, int& first, int& last);

// False for a text that is no single cell address, or a row of 0.
bool ParseCellAddress(std::string_view text, int& row, int& column);

}  // namespace velmora::calc
