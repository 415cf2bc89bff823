#pragma once
// How a text put into a cell is typed: the few forms that become numbers.
// Everything else is stored as text, exactly as given.
#include <string_view>

namespace velmora::calc {

// True, with the spreadsheet's date serial (days since 1899-12-30, the time
// of day as a fraction), for "yyyy/MM/dd H:mm:ss" or "yyyy/MM/dd": a year of
// four digits, month and day of two, an hour of one or two, minutes and
// seconds of two, all of them in range. True, with the number, for decimal
// digits that the number gives back unchanged: "0", or up to 15 digits with
// no leading zero. False for every other text.
bool TextAsNumber(std::string_view text, double& number);

}  // namespace velmora::calc
