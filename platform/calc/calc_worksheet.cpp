#include <algorithm>
#include <cmath>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <map>
#include <utility>

#include "platform/calc/calc_objects.h"
#include "platform/calc/uno_text.h"
#include "platform/spreadsheet_cells.h"

namespace velmora::calc {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// A cell write costs a round trip of its own, a block of cells about the
// same: writes are gathered and sent as rectangles of at most this many
// cells, and sent when this many are waiting.
constexpr size_t kBlockCells = 60000;

// Column widths arrive in character units: a character of the standard
// font is 7 pixels wide plus 5 pixels of margin, at 96 pixels to the inch;
// the office wants 1/100 mm.
sal_Int32 WidthInHundredthMm(int characters) {
  return static_cast<sal_Int32>(std::lround((7.0 * characters + 5) * 2540 / 96));
}

}  // namespace

CalcWorksheet::CalcWorksheet(std::shared_ptr<OfficeLink> link,
                             Reference<css::sheet::XSpreadsheetDocument> document,
                             Reference<css::sheet::XSpreadsheet> sheet)
    : link_(std::move(link)), document_(std::move(document)), sheet_(std::move(sheet)) {}

CalcWorksheet::~CalcWorksheet() {
  Flush();
  try {
    sheet_.clear();
    document_.clear();
  } catch (...) {
  }
}

SheetStatus CalcWorksheet::ReadEdges() {
  if (rows_ > 0) return SheetStatus::kOk;
  return link_->Run([&] {
    Reference<css::table::XColumnRowRange> whole(sheet_, UNO_QUERY_THROW);
    rows_ =
        Reference<css::table::XTableRows>(whole->getRows(), css::uno::UNO_SET_THROW)->getCount();
    columns_ = Reference<css::table::XTableColumns>(whole->getColumns(), css::uno::UNO_SET_THROW)
                   ->getCount();
    return rows_ > 0 && columns_ > 0 ? SheetStatus::kOk : SheetStatus::kFailed;
  });
}

SheetStatus CalcWorksheet::FlushThenFail() {
  SheetStatus status = Flush();
  return status == SheetStatus::kOk ? SheetStatus::kFailed : status;
}

SheetStatus CalcWorksheet::BeginColumnStep(std::string_view columns, int& first, int& last) {
  if (!ParseColumnRange(columns, first, last)) return FlushThenFail();
  SheetStatus status = Flush();
  if (status == SheetStatus::kOk) status = ReadEdges();
  if (status != SheetStatus::kOk) return status;
  return last > columns_ ? SheetStatus::kFailed : SheetStatus::kOk;
}

SheetStatus CalcWorksheet::PutCell(int row, int column, const CellValue& value) {
  if (link_->gone()) return SheetStatus::kOfficeGone;
  SheetStatus status = ReadEdges();
  if (status != SheetStatus::kOk) return status;
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    return FlushThenFail();
  }
  Any typed;
  if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
    typed <<= static_cast<double>(*number);
  } else {
    const std::string& text = std::get<std::string>(value);
    double number_value = 0;
    rtl::OUString string_value;
    if (TextAsNumber(text, number_value)) {
      typed <<= number_value;
    } else if (FromUtf8(text, string_value)) {
      // A string in a data block is stored as text: never read as a
      // formula, a number or a date.
      typed <<= string_value;
    } else {
      return FlushThenFail();
    }
  }
  pending_.push_back(Write{row, column, std::move(typed)});
  if (pending_.size() >= kBlockCells) return Flush();
  return SheetStatus::kOk;
}

SheetStatus CalcWorksheet::PutRangeValue(std::string_view address, const CellValue& value) {
  int row = 0;
  int column = 0;
  if (!ParseCellAddress(address, row, column)) return FlushThenFail();
  return PutCell(row, column, value);
}

SheetStatus CalcWorksheet::Flush() {
  if (pending_.empty()) {
    return link_->gone() ? SheetStatus::kOfficeGone : SheetStatus::kOk;
  }
  std::vector<Write> writes = std::move(pending_);
  pending_.clear();
  return link_->Run([&] { return SendBlocks(std::move(writes)); });
}

SheetStatus CalcWorksheet::SendBlocks(std::vector<Write> writes) {
  // The last write to a cell wins; the order of writes to different cells
  // does not matter once all of them have arrived.
  std::stable_sort(writes.begin(), writes.end(), [](const Write& a, const Write& b) {
    return std::tie(a.row, a.column) < std::tie(b.row, b.column);
  });
  std::vector<Write*> cells;
  cells.reserve(writes.size());
  for (size_t i = 0; i < writes.size(); ++i) {
    if (i + 1 < writes.size() && writes[i + 1].row == writes[i].row &&
        writes[i + 1].column == writes[i].column) {
      continue;
    }
    cells.push_back(&writes[i]);
  }

  // Rectangles: a run of adjacent cells in a row joins the rectangle of
  // the same columns that ended in the row above.
  struct Block {
    int first_row, last_row, first_column, last_column;
    std::vector<size_t> row_starts;  // index into cells of each row's run
  };
  std::vector<Block> blocks;
  std::map<std::pair<int, int>, size_t> open;  // columns -> block
  size_t at = 0;
  while (at < cells.size()) {
    size_t end = at + 1;
    while (end < cells.size() && cells[end]->row == cells[at]->row &&
           cells[end]->column == cells[end - 1]->column + 1) {
      ++end;
    }
    const int row = cells[at]->row;
    const std::pair<int, int> columns(cells[at]->column, cells[end - 1]->column);
    const size_t width = end - at;
    auto found = open.find(columns);
    if (found != open.end() && blocks[found->second].last_row == row - 1 &&
        (blocks[found->second].row_starts.size() + 1) * width <= kBlockCells) {
      Block& block = blocks[found->second];
      block.last_row = row;
      block.row_starts.push_back(at);
    } else {
      blocks.push_back(Block{row, row, columns.first, columns.second, {at}});
      open[columns] = blocks.size() - 1;
    }
    at = end;
  }

  for (const Block& block : blocks) {
    const sal_Int32 width = block.last_column - block.first_column + 1;
    Sequence<Sequence<Any>> data(static_cast<sal_Int32>(block.row_starts.size()));
    Sequence<Any>* lines = data.getArray();
    for (size_t r = 0; r < block.row_starts.size(); ++r) {
      Sequence<Any> line(width);
      Any* values = line.getArray();
      for (sal_Int32 c = 0; c < width; ++c) {
        values[c] = std::move(cells[block.row_starts[r] + c]->value);
      }
      lines[r] = std::move(line);
    }
    Reference<css::sheet::XCellRangeData> range(
        sheet_->getCellRangeByPosition(block.first_column - 1, block.first_row - 1,
                                       block.last_column - 1, block.last_row - 1),
        UNO_QUERY_THROW);
    range->setDataArray(data);
    link_->Rearm();
  }
  return SheetStatus::kOk;
}

SheetStatus CalcWorksheet::PutColumnWidth(std::string_view columns, int width) {
  int first = 0;
  int last = 0;
  if (width < 0 || width > 255) return FlushThenFail();
  if (SheetStatus status = BeginColumnStep(columns, first, last); status != SheetStatus::kOk)
    return status;
  return link_->Run([&] {
    Reference<css::table::XColumnRowRange> range(
        sheet_->getCellRangeByPosition(first - 1, 0, last - 1, 0), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> properties(range->getColumns(), UNO_QUERY_THROW);
    if (width == 0) {
      properties->setPropertyValue("IsVisible", Any(false));
    } else {
      properties->setPropertyValue("Width", Any(WidthInHundredthMm(width)));
    }
    return SheetStatus::kOk;
  });
}

SheetStatus CalcWorksheet::PutNumberFormatLocal(std::string_view columns, std::string_view format) {
  int first = 0;
  int last = 0;
  rtl::OUString code;
  if (!FromUtf8(format, code)) return FlushThenFail();
  if (SheetStatus status = BeginColumnStep(columns, first, last); status != SheetStatus::kOk)
    return status;
  return link_->Run([&] {
    Reference<css::util::XNumberFormatsSupplier> supplier(document_, UNO_QUERY_THROW);
    Reference<css::util::XNumberFormats> formats(supplier->getNumberFormats(),
                                                 css::uno::UNO_SET_THROW);
    const css::lang::Locale en_us("en", "US", "");
    sal_Int32 key = formats->queryKey(code, en_us, false);
    if (key == -1) key = formats->addNew(code, en_us);  // throws if malformed
    Reference<css::beans::XPropertySet> range(
        sheet_->getCellRangeByPosition(first - 1, 0, last - 1, rows_ - 1), UNO_QUERY_THROW);
    range->setPropertyValue("NumberFormat", Any(key));
    return SheetStatus::kOk;
  });
}

SheetStatus CalcWorksheet::PutName(std::string_view name) {
  rtl::OUString wanted;
  if (!FromUtf8(name, wanted)) return FlushThenFail();
  SheetStatus status = Flush();
  if (status != SheetStatus::kOk) return status;
  return link_->Run([&] {
    Reference<css::container::XNamed> named(sheet_, UNO_QUERY_THROW);
    named->setName(wanted);
    // A refused name leaves the old one without an error.
    return named->getName() == wanted ? SheetStatus::kOk : SheetStatus::kFailed;
  });
}

SheetStatus CalcWorksheet::GetName(std::string& name) {
  SheetStatus status = Flush();
  if (status != SheetStatus::kOk) return status;
  return link_->Run([&] {
    Reference<css::container::XNamed> named(sheet_, UNO_QUERY_THROW);
    name = Utf8(named->getName());
    return SheetStatus::kOk;
  });
}

SheetStatus CalcWorksheet::GetCell(int row, int column, CellContent& content) {
  SheetStatus status = Flush();
  if (status != SheetStatus::kOk) return status;
  if (row < 1 || column < 1) return SheetStatus::kFailed;
  return link_->Run([&] {
    Reference<css::table::XCell> cell(sheet_->getCellByPosition(column - 1, row - 1),
                                      css::uno::UNO_SET_THROW);
    switch (cell->getType()) {
      case css::table::CellContentType_EMPTY:
        content.kind = CellContent::Kind::kEmpty;
        break;
      case css::table::CellContentType_VALUE:
        content.kind = CellContent::Kind::kNumber;
        break;
      case css::table::CellContentType_TEXT:
        content.kind = CellContent::Kind::kText;
        break;
      default:
        content.kind = CellContent::Kind::kFormula;
        break;
    }
    Reference<css::text::XText> text(cell, UNO_QUERY_THROW);
    content.text = Utf8(text->getString());
    content.number = cell->getValue();
    return SheetStatus::kOk;
  });
}

}  // namespace velmora::calc
