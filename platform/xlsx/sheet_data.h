#pragma once
// The cells of the sheet being filled, held until the sheet is finished and
// its part is written (platform/xlsx/worksheet_part.h).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace velmora::xlsx {

struct ColumnSetting {
  bool has_width = false;
  int width = 0;
  const std::string* format = nullptr;  // owned by the workbook's formats
};

// One cell as the part writes it: a number, or a text.
struct CellView {
  int row = 0;
  int column = 0;
  bool is_text = false;
  double number = 0;
  std::string_view text;
};

class SheetData {
 public:
  // Texts must be shorter than 4 GiB.
  static constexpr std::size_t kMaxText = 0xFFFFFFFE;

  std::map<int, ColumnSetting> columns;

  void AddNumber(int row, int column, double number) {
    cells_.push_back({row, column, std::bit_cast<std::uint64_t>(number), kNumberCell});
  }
  void AddText(int row, int column, std::string_view text) {
    cells_.push_back({row, column, texts_.size(), static_cast<std::uint32_t>(text.size())});
    texts_.append(text);
  }
  std::size_t cell_count() const { return cells_.size(); }

  // The cell last put at (row, column); false where none was.
  bool Find(int row, int column, CellView& cell) const {
    for (auto it = cells_.rbegin(); it != cells_.rend(); ++it) {
      if (it->row == row && it->column == column) {
        cell = View(*it);
        return true;
      }
    }
    return false;
  }

  // Orders the cells for ForEach (rows in order, a row's columns in order).
  // A sheet filled in order needs no sort and no sort's copy of its cells.
  void Order() {
    if (!std::is_sorted(cells_.begin(), cells_.end(), Before)) {
      std::stable_sort(cells_.begin(), cells_.end(), Before);
    }
  }

  // Calls visit(const CellView&) for each cell in order, after Order: the
  // last put to a cell is the one it holds, and an empty text leaves it
  // empty, as in the office. Stops at the first error visit returns.
  template <typename Visit>
  SysError ForEach(Visit&& visit) const {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      const Cell& cell = cells_[i];
      if (i + 1 < cells_.size() && cells_[i + 1].row == cell.row &&
          cells_[i + 1].column == cell.column) {
        continue;
      }
      if (cell.text_size == 0) continue;
      if (SysError error = visit(View(cell))) return error;
    }
    return SysError::Ok();
  }

 private:
  // A number's bits or where its text begins in the one buffer of texts
  // (no allocation per cell).
  struct Cell {
    std::int32_t row;
    std::int32_t column;
    std::uint64_t value;
    std::uint32_t text_size;  // kNumberCell for a number
  };
  static constexpr std::uint32_t kNumberCell = 0xFFFFFFFF;
  static bool Before(const Cell& a, const Cell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  }
  CellView View(const Cell& cell) const {
    CellView view{cell.row, cell.column, cell.text_size != kNumberCell, 0, {}};
    if (view.is_text) {
      view.text = std::string_view(texts_.data() + cell.value, cell.text_size);
    } else {
      view.number = std::bit_cast<double>(cell.value);
    }
    return view;
  }

  std::deque<Cell> cells_;  // grows without moving what it holds
  std::string texts_;
};

}  // namespace velmora::xlsx
