#pragma once
// The count that the command frame shows beside the Cancel button while a
// walk runs: "1,234 フォルダ　56,789 件", or for the sheet walk
// "1,234 フォルダ　12 シート".
#include <cstddef>
#include <string>

#include "core/walk_progress.h"

namespace velmora {

enum class ProgressCounting { kFiles, kSheets };

// 1234567 as "1,234,567".
std::string GroupedNumber(std::size_t value);

std::string ProgressText(const WalkProgress& progress, ProgressCounting counting);

}  // namespace velmora
