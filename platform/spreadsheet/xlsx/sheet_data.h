#pragma once
// The cells of the sheet being filled, held until the sheet is finished and
// its part is written (platform/spreadsheet/xlsx/worksheet_part.h).
//
// Kept compact as they come, a few bytes a cell besides its text: each cell
// a record (its row as a step from the cell before, its column and kind, a
// number as the fewest bytes that give it back exactly), appended to chunks
// (4 KiB at first, growing to 1 MiB) that never move. Records come in runs
// whose rows never go down; a cell put in a row above the one before starts
// a run. A sheet filled in order is one run; the folder sheet, whose count
// row is filled last, is two. Reading merges the runs by row, so no sort of
// the whole sheet and no copy of its cells is ever made.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  std::string_view text;  // valid while the sheet's data is
};

class SheetData {
 public:
  SheetData();
  ~SheetData();
  SheetData(SheetData&&) noexcept;
  SheetData& operator=(SheetData&&) noexcept;

  // Texts must be shorter than 4 GiB.
  static constexpr std::size_t kMaxText = 0xFFFFFFFE;

  std::map<int, ColumnSetting> columns;

  // Rows and columns count from 1.
  void AddNumber(int row, int column, double number);
  void AddText(int row, int column, std::string_view text);
  std::size_t cell_count() const { return cells_; }
  // The bytes of every text put, those written over too.
  std::uint64_t text_bytes() const { return text_bytes_; }

  // The cell last put at (row, column); false where none was.
  bool Find(int row, int column, CellView& cell) const;

  // Calls visit(const CellView&) for each cell, rows in order and a row's
  // columns in order: the last put to a cell is the one it holds, and an
  // empty text leaves it empty, as in the office. Stops at the first error
  // visit returns.
  template <typename Visit>
  SysError ForEach(Visit&& visit) const {
    RowReader reader(*this);
    std::vector<CellView> row;
    while (reader.Next(row)) {
      for (const CellView& cell : row) {
        if (SysError error = visit(cell)) return error;
      }
    }
    return SysError::Ok();
  }

 private:
  struct Cursor {
    std::size_t chunk = 0;
    std::size_t at = 0;
    bool operator==(const Cursor&) const = default;
  };
  // Hands out the sheet's rows in order, each as the cells it holds.
  class RowReader {
   public:
    explicit RowReader(const SheetData& data);
    ~RowReader();
    // The next row that holds a cell; false after the last.
    bool Next(std::vector<CellView>& row);

   private:
    bool Read(std::vector<CellView>& row);  // the next row, maybe left empty
    struct State;
    std::unique_ptr<State> state_;
  };

  void Record(int row, int column, unsigned kind, std::string_view payload, std::string_view tail);
  // Reads the record at where (its row's step already read) into cell.
  void Decode(Cursor& where, CellView& cell) const;
  std::uint64_t Varint(Cursor& where) const;
  // where, moved past a chunk's end to the next chunk's start.
  Cursor Normal(Cursor where) const;
  Cursor RunEnd(std::size_t run) const;

  std::vector<std::string> chunks_;  // each filled up to its capacity, never moved
  std::vector<Cursor> runs_;         // where each run begins
  int last_row_ = 0;                 // of the last record, in the last run
  std::size_t cells_ = 0;
  std::uint64_t text_bytes_ = 0;
};

}  // namespace velmora::xlsx
