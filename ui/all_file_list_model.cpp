/*
 * Mirrors a growing list into Qt rows. The list may run ahead of the model: rows_ holds the count
 * that views were last told about, and Sync moves it to the real count, either as a reset or as an
 * insertion at the end. Measure keeps widest_, the width in pixels of the widest shown entry, up
 * to date along the way; it does nothing until SetFontMetrics has supplied metrics.
 */
#include "ui/all_file_list_model.h"

#include <QMimeData>
#include <algorithm>

#include "ui/list_commands.h"
#include "ui/plain_tip.h"

namespace velmora {

AllFileListModel::AllFileListModel(const AllFileList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {}

void AllFileListModel::NoteChange() {
  // A list cleared and refilled between two Syncs can look as if it had only grown: 5 old rows and
  // 8 new entries would insert 3 rows and leave the first 5 stale. The flag forces a reset
  // instead.
  if (list_.Count() == 0) cleared_ = true;
}

void AllFileListModel::SetFontMetrics(const QFontMetrics& metrics) {
  metrics_.emplace(metrics);
  widest_ = 0;
  Measure(0, rows_);
}

void AllFileListModel::Measure(int from, int to) {
  if (!metrics_) return;
  // What one byte of UTF-8 can be wide at most (a wide letter, or half of a
  // two-byte character): an entry whose bytes times that cannot beat the
  // widest so far needs no measuring, which skips most entries of a list.
  int per_byte = std::max({metrics_->horizontalAdvance(QLatin1Char('W')),
                           metrics_->horizontalAdvance(QLatin1Char('M')),
                           metrics_->horizontalAdvance(QChar(0x3042)) / 2 + 1, 1});
  for (int row = from; row < to; ++row) {
    const std::string& entry = list_.Entry(static_cast<std::size_t>(row));
    // With 10 pixels a byte and widest_ at 300, an entry of 30 bytes is skipped and one of 31 is
    // measured. The product is taken in long long so that a long entry cannot overflow int.
    if (static_cast<long long>(entry.size()) * per_byte <= widest_) continue;
    widest_ = std::max(widest_, metrics_->horizontalAdvance(ShownName(entry)));
  }
}

void AllFileListModel::Sync() {
  int count = static_cast<int>(list_.Count());
  if (cleared_ || count < rows_) {
    beginResetModel();
    rows_ = count;
    cleared_ = false;
    widest_ = 0;
    Measure(0, rows_);
    endResetModel();
  } else if (count > rows_) {
    int widest = widest_;
    // Measured before the insertion is announced, so widest_ already covers the new rows when
    // views react to it.
    Measure(rows_, count);
    beginInsertRows(QModelIndex(), rows_, count - 1);
    rows_ = count;
    endInsertRows();
    // Rows share the size of the first: a wider entry widens them all.
    if (widest_ != widest) emit dataChanged(index(0), index(0), {Qt::SizeHintRole});
  }
}

int AllFileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant AllFileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  auto row = static_cast<std::size_t>(index.row());
  switch (role) {
    case Qt::DisplayRole:
      // Checked against the list and not rows_, because the list may have shrunk since the last
      // Sync.
      return row < list_.Count() ? ShownName(list_.Entry(row)) : QString();
    case Qt::ToolTipRole:
      return row < list_.Count() ? PlainTip(QString::fromUtf8(list_.Entry(row))) : QString();
    case kNameRole:
      return row < list_.Count() ? QString::fromUtf8(list_.Name(row)) : QString();
    default:
      return {};
  }
}

Qt::ItemFlags AllFileListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractListModel::flags(index);
  if (index.isValid()) flags |= Qt::ItemIsDragEnabled;
  return flags;
}

QStringList AllFileListModel::mimeTypes() const { return {QStringLiteral("text/plain")}; }

QMimeData* AllFileListModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<std::size_t> rows;
  rows.reserve(static_cast<std::size_t>(indexes.size()));
  for (const QModelIndex& index : indexes)
    if (index.isValid() && index.row() < rows_)
      rows.push_back(static_cast<std::size_t>(index.row()));
  auto* mime = new QMimeData;
  // EntriesText sorts the rows, so the order of selection does not matter, and it takes the
  // entries' own bytes rather than the text of ShownName.
  mime->setText(QString::fromUtf8(EntriesText(list_, std::move(rows))));
  return mime;
}

Qt::DropActions AllFileListModel::supportedDragActions() const { return Qt::CopyAction; }

}  // namespace velmora
