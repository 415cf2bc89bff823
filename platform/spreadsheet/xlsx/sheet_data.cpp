#include "platform/spreadsheet/xlsx/sheet_data.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <queue>

namespace velmora::xlsx {
namespace {

// Chunks grow from 4 KiB to 1 MiB, so that a sheet of a few rows (a tree's
// folder sheets) takes a few KiB and a huge one a chunk per MiB.
constexpr std::size_t kFirstChunk = 4096;
constexpr std::size_t kChunk = 1 << 20;

// A record's kind, in the low two bits of its column.
enum Kind : unsigned {
  kText = 0,      // the length, then the bytes
  kWhole = 1,     // a whole number from 0 to 2^53
  kDateTime = 2,  // days and seconds, as a date serial makes them
  kBits = 3,      // any other number: its 8 bytes
};

constexpr double kExact = 9007199254740992.0;  // 2^53
constexpr std::uint64_t kDay = 86400;

double DateTimeValue(std::uint64_t seconds) {
  return static_cast<double>(seconds / kDay) + static_cast<double>(seconds % kDay) / 86400.0;
}

// LEB128: seven bits a byte, the low ones first; at most 10 bytes.
char* PutVarint(char* out, std::uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

}  // namespace

SheetData::SheetData() = default;
SheetData::~SheetData() = default;
SheetData::SheetData(SheetData&&) noexcept = default;
SheetData& SheetData::operator=(SheetData&&) noexcept = default;

// A record: the row as a step from the record before in its run, the
// column with the kind in its low bits, then what the kind holds (payload,
// then tail: a text's bytes).
void SheetData::Record(int row, int column, unsigned kind, std::string_view payload,
                       std::string_view tail) {
  char head[20];
  const bool new_run = runs_.empty() || row < last_row_;
  char* end = PutVarint(head, static_cast<std::uint64_t>(row - (new_run ? 0 : last_row_)));
  end = PutVarint(end, (static_cast<std::uint64_t>(column) << 2) | kind);
  const std::size_t size = static_cast<std::size_t>(end - head) + payload.size() + tail.size();
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < size) {
    // A record never spans two chunks.
    const std::size_t grown = kFirstChunk << std::min<std::size_t>(chunks_.size(), 8);
    chunks_.emplace_back();
    chunks_.back().reserve(std::max(std::min(grown, kChunk), size));
  }
  std::string& chunk = chunks_.back();
  if (new_run) runs_.push_back({chunks_.size() - 1, chunk.size()});
  chunk.append(head, end);
  chunk.append(payload);
  chunk.append(tail);
  last_row_ = row;
  ++cells_;
}

void SheetData::AddNumber(int row, int column, double number) {
  char payload[10];
  char* end = payload;
  unsigned kind = kBits;
  if (number >= 0 && number < kExact && number == std::floor(number) && !std::signbit(number)) {
    kind = kWhole;
    end = PutVarint(payload, static_cast<std::uint64_t>(number));
  } else if (number > 0 && number < kExact / kDay) {
    const double days = std::floor(number);
    const double seconds = std::round((number - days) * 86400.0);
    const std::uint64_t value =
        static_cast<std::uint64_t>(days) * kDay + static_cast<std::uint64_t>(seconds);
    if (seconds < 86400.0 && DateTimeValue(value) == number) {
      kind = kDateTime;
      end = PutVarint(payload, value);
    }
  }
  if (kind == kBits) {
    const auto bits = std::bit_cast<std::uint64_t>(number);
    for (int i = 0; i < 8; ++i) *end++ = static_cast<char>((bits >> (8 * i)) & 0xFF);
  }
  Record(row, column, kind, std::string_view(payload, static_cast<std::size_t>(end - payload)), {});
}

void SheetData::AddText(int row, int column, std::string_view text) {
  char length[10];
  char* end = PutVarint(length, text.size());
  Record(row, column, kText, std::string_view(length, static_cast<std::size_t>(end - length)),
         text);
  text_bytes_ += text.size();
}

SheetData::Cursor SheetData::Normal(Cursor where) const {
  if (where.chunk < chunks_.size() && where.at >= chunks_[where.chunk].size()) {
    return {where.chunk + 1, 0};
  }
  return where;
}

SheetData::Cursor SheetData::RunEnd(std::size_t run) const {
  return run + 1 < runs_.size() ? runs_[run + 1] : Cursor{chunks_.size(), 0};
}

std::uint64_t SheetData::Varint(Cursor& where) const {
  where = Normal(where);
  const std::string& chunk = chunks_[where.chunk];
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(chunk[where.at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

void SheetData::Decode(Cursor& where, CellView& cell) const {
  const std::uint64_t head = Varint(where);
  cell.column = static_cast<int>(head >> 2);
  cell.is_text = false;
  cell.text = {};
  const std::string& chunk = chunks_[where.chunk];  // a record never spans two
  switch (head & 3) {
    case kText: {
      const std::uint64_t size = Varint(where);
      cell.is_text = true;
      cell.text = std::string_view(chunk.data() + where.at, size);
      where.at += size;
      break;
    }
    case kWhole:
      cell.number = static_cast<double>(Varint(where));
      break;
    case kDateTime:
      cell.number = DateTimeValue(Varint(where));
      break;
    default: {
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) {
        bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(chunk[where.at++]))
                << (8 * i);
      }
      cell.number = std::bit_cast<double>(bits);
    }
  }
}

bool SheetData::Find(int row, int column, CellView& cell) const {
  bool found = false;
  for (std::size_t run = 0; run < runs_.size(); ++run) {
    const Cursor end = RunEnd(run);
    int at_row = 0;
    for (Cursor where = runs_[run]; !(Normal(where) == end);) {
      at_row += static_cast<int>(Varint(where));
      CellView read;
      Decode(where, read);
      if (at_row == row && read.column == column) {
        read.row = row;
        cell = read;
        found = true;
      }
    }
  }
  return found;
}

// Each run's next record, the runs ordered by that record's row and then
// by their own order (which is the order the cells came in).
struct SheetData::RowReader::State {
  struct Run {
    Cursor at;   // after the next record's row step
    Cursor end;  // where the next run begins
    int row = 0;
  };
  const SheetData& data;
  std::vector<Run> runs;
  using Key = std::pair<int, std::size_t>;  // row, run
  std::priority_queue<Key, std::vector<Key>, std::greater<Key>> next;
  std::vector<std::size_t> taking;

  explicit State(const SheetData& sheet) : data(sheet) {
    for (std::size_t i = 0; i < data.runs_.size(); ++i) {
      runs.push_back({data.runs_[i], data.RunEnd(i), 0});
      Step(i);
    }
  }

  bool Done(const Run& run) const { return data.Normal(run.at) == run.end; }

  // Reads run i's next row step; queues the run unless it has ended.
  void Step(std::size_t i) {
    Run& run = runs[i];
    if (Done(run)) return;
    run.row += static_cast<int>(data.Varint(run.at));
    next.push({run.row, i});
  }
};

SheetData::RowReader::RowReader(const SheetData& data) : state_(std::make_unique<State>(data)) {}
SheetData::RowReader::~RowReader() = default;

bool SheetData::RowReader::Next(std::vector<CellView>& row) {
  do {
    if (!Read(row)) return false;
  } while (row.empty());
  return true;
}

bool SheetData::RowReader::Read(std::vector<CellView>& row) {
  State& s = *state_;
  row.clear();
  if (s.next.empty()) return false;
  const int number = s.next.top().first;
  s.taking.clear();
  while (!s.next.empty() && s.next.top().first == number) {
    s.taking.push_back(s.next.top().second);
    s.next.pop();
  }
  // The row's cells in the order they came: run by run, each run's in its
  // own order.
  for (std::size_t i : s.taking) {
    State::Run& run = s.runs[i];
    for (;;) {
      CellView cell;
      s.data.Decode(run.at, cell);
      cell.row = number;
      row.push_back(cell);
      if (s.Done(run)) break;
      Cursor peek = run.at;
      if (s.data.Varint(peek) != 0) {
        s.Step(i);
        break;
      }
      run.at = peek;
    }
  }
  // Columns in order, the last put to a cell kept, empty texts dropped.
  // (A row holds a few cells: an insertion sort, stable, with no buffer.)
  for (std::size_t i = 1; i < row.size(); ++i) {
    const CellView cell = row[i];
    std::size_t j = i;
    for (; j > 0 && row[j - 1].column > cell.column; --j) row[j] = row[j - 1];
    row[j] = cell;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i + 1 < row.size() && row[i + 1].column == row[i].column) continue;
    if (row[i].is_text && row[i].text.empty()) continue;
    row[kept++] = row[i];
  }
  row.resize(kept);
  return true;
}

}  // namespace velmora::xlsx
