/*
 * Builds the progress line from a walk's counters, choosing sheets or files as the second count.
 */
#include "ui/commands/progress_text.h"

namespace velmora {

std::string GroupedNumber(std::size_t value) {
  std::string digits = std::to_string(value);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: "1234567" gets one before the 2
    // and one before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string ProgressText(const WalkProgress& progress, ProgressCounting counting) {
  std::string text = GroupedNumber(progress.folders) + " フォルダ　";
  if (counting == ProgressCounting::kSheets)
    return text + GroupedNumber(progress.sheets) + " シート";
  return text + GroupedNumber(progress.files) + " 件";
}

}  // namespace velmora
