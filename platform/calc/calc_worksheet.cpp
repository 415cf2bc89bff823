#include <algorithm>
#include <cmath>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/XActionLockable.hpp>
#include <com/sun/star/frame/XModel.hpp>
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
#include "platform/calc/interrupt_hold.h"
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
// Writes waiting for a flush: a folder of 40,000 files goes in one.
constexpr size_t kFlushCells = 4 * kBlockCells;

// Column widths arrive in character units: a character of the standard
// font is 7 pixels wide plus 5 pixels of margin, at 96 pixels to the inch;
// the office wants 1/100 mm.
sal_Int32 WidthInHundredthMm(int characters) {
  return static_cast<sal_Int32>(std::lround((7.0 * characters + 5) * 2540 / 96));
}

}  // namespace

CalcWorksheet::CalcWorksheet(std::shared_ptr<OfficeLink> link,
                             Reference<css::sheet::XSpreadsheetDocument> document,
                             Reference<css::sheet::XSpreadsheet> sheet, sal_Int32 count_at_add)
    : link_(std::move(link)),
      document_(std::move(document)),
      sheet_(std::move(sheet)),
      count_at_add_(count_at_add) {}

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
  // Every sheet of a document has the same size.
  if (link_->KnownEdges(document_, rows_, columns_)) return SheetStatus::kOk;
  if (!sheet_.is()) {
    // The first sheet of a document that this link adds: added now.
    SheetStatus status = SendGathered();
    if (status != SheetStatus::kOk) return status;
  }
  return link_->Run([&] {
    Reference<css::table::XColumnRowRange> whole(sheet_, UNO_QUERY_THROW);
    rows_ =
        Reference<css::table::XTableRows>(whole->getRows(), css::uno::UNO_SET_THROW)->getCount();
    columns_ = Reference<css::table::XTableColumns>(whole->getColumns(), css::uno::UNO_SET_THROW)
                   ->getCount();
    if (rows_ <= 0 || columns_ <= 0) return SheetStatus::kFailed;
    link_->RememberEdges(document_, rows_, columns_);
    return SheetStatus::kOk;
  });
}

SheetStatus CalcWorksheet::FlushThenFail() {
  SheetStatus status = Flush();
  return status == SheetStatus::kOk ? SheetStatus::kFailed : status;
}

SheetStatus CalcWorksheet::BeginColumnStep(std::string_view columns, int& first, int& last) {
  if (link_->gone()) return SheetStatus::kOfficeGone;
  if (!ParseColumnRange(columns, first, last)) return FlushThenFail();
  SheetStatus status = ReadEdges();
  if (status != SheetStatus::kOk) return status;
  return last > columns_ ? FlushThenFail() : SheetStatus::kOk;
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
  if (pending_.size() >= kFlushCells) return Flush();
  return SheetStatus::kOk;
}

SheetStatus CalcWorksheet::PutRangeValue(std::string_view address, const CellValue& value) {
  int row = 0;
  int column = 0;
  if (!ParseCellAddress(address, row, column)) return FlushThenFail();
  return PutCell(row, column, value);
}

SheetStatus CalcWorksheet::Flush() {
  if (pending_.empty() && columns_pending_.empty() && !has_name_pending_ && sheet_.is()) {
    return link_->gone() ? SheetStatus::kOfficeGone : SheetStatus::kOk;
  }
  return SendGathered();
}

SheetStatus CalcWorksheet::SendGathered() {
  std::vector<Write> writes = std::move(pending_);
  pending_.clear();
  // A signal would end the program with the user's document locked.
  HeldInterrupts held;
  return link_->Run([&] {
    // The office neither redraws nor recalculates while the run lasts;
    // the run gives everything back however it ends, as long as the office
    // can still be told.
    SheetRun::Send send(link_->sheet_run(), document_);
    if (!sheet_.is()) {
      ColumnSettings settings = std::move(columns_pending_);
      columns_pending_.clear();
      const rtl::OUString* wanted = has_name_pending_ ? &name_pending_ : nullptr;
      const rtl::OUString prepared = send.Prepared(settings, wanted);
      bool took_wanted = false;
      sheet_ = AddSheet(*link_, document_, count_at_add_, wanted, prepared, send.MadePrepared(),
                        took_wanted);
      if (took_wanted) has_name_pending_ = false;
      // A copy of the prepared sheet has its settings already.
      if (prepared.isEmpty()) SendColumnSettings(*link_, sheet_, settings);
      // A new sheet is the active one once the run ends.
      send.Added(sheet_, settings);
    } else if (!columns_pending_.empty()) {
      ColumnSettings settings = std::move(columns_pending_);
      columns_pending_.clear();
      SendColumnSettings(*link_, sheet_, settings);
    }
    SendBlocks(std::move(writes));
    if (has_name_pending_) {
      has_name_pending_ = false;
      Reference<css::container::XNamed> named(sheet_, UNO_QUERY_THROW);
      named->setName(name_pending_);
      // A refused name leaves the old one without an error.
      if (named->getName() != name_pending_) return SheetStatus::kFailed;
    }
    return SheetStatus::kOk;
  });
}

void CalcWorksheet::SendBlocks(std::vector<Write> writes) {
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

  // Rectangles of whole rows: a row joins the rectangle above while the
  // rectangle stays mostly filled and within the block size; a cell not
  // written inside a rectangle gets an empty text, which leaves it empty.
  // Once writes of this sheet were sent, such a cell may hold one of them:
  // rows then join only with the same run of adjacent columns, and nothing
  // is filled in.
  struct Block {
    int first_row, last_row, first_column, last_column;
    std::vector<std::pair<size_t, size_t>> cells;  // runs into cells
    size_t filled;
  };
  std::vector<Block> blocks;
  std::map<std::pair<int, int>, size_t> open;  // columns -> block, exact runs
  const bool exact = sent_before_;
  size_t at = 0;
  while (at < cells.size()) {
    size_t end = at + 1;
    while (end < cells.size() && cells[end]->row == cells[at]->row &&
           (!exact || cells[end]->column == cells[end - 1]->column + 1)) {
      ++end;
    }
    const int row = cells[at]->row;
    const int first = cells[at]->column;
    const int last = cells[end - 1]->column;
    bool joined = false;
    if (exact) {
      auto found = open.find({first, last});
      if (found != open.end()) {
        Block& block = blocks[found->second];
        const size_t rows = static_cast<size_t>(row - block.first_row + 1);
        if (block.last_row == row - 1 &&
            rows * static_cast<size_t>(last - first + 1) <= kBlockCells) {
          block.last_row = row;
          block.cells.push_back({at, end});
          block.filled += end - at;
          joined = true;
        }
      }
    } else if (!blocks.empty()) {
      Block& block = blocks.back();
      const size_t rows = static_cast<size_t>(row - block.first_row + 1);
      const size_t columns = static_cast<size_t>(std::max(last, block.last_column) -
                                                 std::min(first, block.first_column) + 1);
      const size_t filled = block.filled + (end - at);
      if (rows * columns <= kBlockCells && rows * columns <= 2 * filled + 64) {
        block.last_row = row;
        block.first_column = std::min(first, block.first_column);
        block.last_column = std::max(last, block.last_column);
        block.cells.push_back({at, end});
        block.filled = filled;
        joined = true;
      }
    }
    if (!joined) {
      blocks.push_back(Block{row, row, first, last, {{at, end}}, end - at});
      if (exact) open[{first, last}] = blocks.size() - 1;
    }
    at = end;
  }

  const Any empty(rtl::OUString{});
  for (const Block& block : blocks) {
    const sal_Int32 width = block.last_column - block.first_column + 1;
    const sal_Int32 height = block.last_row - block.first_row + 1;
    Sequence<Sequence<Any>> data(height);
    Sequence<Any>* lines = data.getArray();
    for (sal_Int32 r = 0; r < height; ++r) {
      Sequence<Any> line(width);
      Any* values = line.getArray();
      for (sal_Int32 c = 0; c < width; ++c) values[c] = empty;
      lines[r] = std::move(line);
    }
    for (const auto& [from, to] : block.cells) {
      for (size_t i = from; i < to; ++i) {
        lines[cells[i]->row - block.first_row].getArray()[cells[i]->column - block.first_column] =
            std::move(cells[i]->value);
      }
    }
    Reference<css::sheet::XCellRangeData> range(
        sheet_->getCellRangeByPosition(block.first_column - 1, block.first_row - 1,
                                       block.last_column - 1, block.last_row - 1),
        UNO_QUERY_THROW);
    range->setDataArray(data);
    sent_before_ = true;
    link_->Rearm();
  }
}

SheetStatus CalcWorksheet::PutColumnWidth(std::string_view columns, int width) {
  int first = 0;
  int last = 0;
  if (width < 0 || width > 255) return FlushThenFail();
  if (SheetStatus status = BeginColumnStep(columns, first, last); status != SheetStatus::kOk)
    return status;
  for (int column = first; column <= last; ++column) {
    ColumnSetting& setting = columns_pending_[column];
    setting.has_width = true;
    setting.width = width == 0 ? 0 : WidthInHundredthMm(width);
  }
  return SheetStatus::kOk;
}

SheetStatus CalcWorksheet::PutNumberFormatLocal(std::string_view columns, std::string_view format) {
  int first = 0;
  int last = 0;
  rtl::OUString code;
  if (!FromUtf8(format, code)) return FlushThenFail();
  if (SheetStatus status = BeginColumnStep(columns, first, last); status != SheetStatus::kOk)
    return status;
  // The key is had now, so that a format the office cannot read fails
  // here; a document's keys are asked for once.
  sal_Int32 key = -1;
  if (!link_->KnownFormat(document_, code, key)) {
    SheetStatus status = link_->Run([&] {
      Reference<css::util::XNumberFormatsSupplier> supplier(document_, UNO_QUERY_THROW);
      Reference<css::util::XNumberFormats> formats(supplier->getNumberFormats(),
                                                   css::uno::UNO_SET_THROW);
      const css::lang::Locale en_us("en", "US", "");
      key = formats->queryKey(code, en_us, false);
      if (key == -1) key = formats->addNew(code, en_us);  // throws if malformed
      return SheetStatus::kOk;
    });
    if (status == SheetStatus::kFailed) return FlushThenFail();
    if (status != SheetStatus::kOk) return status;
    link_->RememberFormat(document_, code, key);
  }
  for (int column = first; column <= last; ++column) {
    ColumnSetting& setting = columns_pending_[column];
    setting.has_format = true;
    setting.format = key;
  }
  return SheetStatus::kOk;
}

SheetStatus CalcWorksheet::PutName(std::string_view name) {
  rtl::OUString wanted;
  // Cut as the workbook file cuts it, so that a file saved from the
  // workbook carries the name the sheet shows.
  if (!FromUtf8(name, wanted) || !FromUtf8(SheetNameCut(name), wanted)) return FlushThenFail();
  if (link_->gone()) return SheetStatus::kOfficeGone;
  // The name goes in with the gathered settings and cells, under the same
  // locks: a renamed tab is laid out once.
  name_pending_ = wanted;
  has_name_pending_ = true;
  return SendGathered();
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
