/*
 * Works in whole pixels first, then cuts down to 1/256 of a character.
 */
#include "platform/spreadsheet/xlsx/column_width.h"

#include <cstdint>

namespace velmora::xlsx {

double FileColumnWidth(double characters) {
  constexpr double kDigit = 7;
  constexpr double kPadding = 5;
  if (characters <= 0) return 0;
  // Padding grows in with the width here, and both formulas meet at 1 character: 12 pixels.
  if (characters < 1) {
    const auto pixels = static_cast<std::uint16_t>(characters * (kDigit + kPadding) + 0.5);
    return static_cast<std::uint16_t>(pixels / kDigit * 256.0) / 256.0;
  }
  // For 8.43: 59 pixels, 64 with padding, 2340/256 = 9.140625.
  const auto pixels = static_cast<std::uint16_t>(characters * kDigit + 0.5);
  return static_cast<std::uint16_t>((pixels + kPadding) / kDigit * 256.0) / 256.0;
}

FileColumn ColumnInFile(bool has_width, int characters) {
  if (!has_width) return {FileColumnWidth(kDefaultColumnWidth), false, false};
  if (characters == 0) return {0, true, true};
  return {FileColumnWidth(characters), false, true};
}

}  // namespace velmora::xlsx
