#include "ui/widgets/all_file_list_model.h"

#include <QMimeData>
#include <algorithm>
#include <limits>

#include "platform/utf8.h"
#include "ui/commands/list_commands.h"
#include "ui/widgets/plain_tip.h"

namespace velmora {

AllFileListModel::AllFileListModel(const AllFileList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {}

void AllFileListModel::NoteChange() {
  if (list_.Count() == 0) cleared_ = true;
}

void AllFileListModel::SetFontMetrics(const QFontMetrics& metrics) {
  metrics_.emplace(metrics);
  // An entry's width is bounded without shaping it: each printable ASCII
  // letter by its own advance, anything else (a control character, which
  // may expand like a tab, and every other character, also a byte that is
  // not UTF-8) by the widest of the wide letters with a quarter to spare.
  // The kerning of neighbours may narrow a text, never widen it by more
  // than the slack.
  int wide = std::max(
      {metrics_->horizontalAdvance(QLatin1Char('W')), metrics_->horizontalAdvance(QLatin1Char('M')),
       metrics_->horizontalAdvance(QChar(0x3042)), metrics_->horizontalAdvance(QChar(0xFFFD)), 1});
  other_bound_ = wide + wide / 4 + 1;
  int control = std::max(other_bound_, metrics_->horizontalAdvance(QStringLiteral("\t")));
  for (int c = 0; c < 128; ++c)
    ascii_bound_[c] =
        c >= 0x20 && c < 0x7F ? metrics_->horizontalAdvance(QLatin1Char(char(c))) : control;
  slack_ = wide;
  widest_ = 0;
  Measure(0, rows_);
}

int AllFileListModel::WidthBound(const std::string& entry) const {
  const auto* at = reinterpret_cast<const unsigned char*>(entry.data());
  const unsigned char* end = at + entry.size();
  long long bound = slack_;
  while (at < end) {
    unsigned char lead = *at;
    if (lead < 0x80) {
      bound += ascii_bound_[lead];
      ++at;
      continue;
    }
    // One character for a well-formed sequence, one for each byte else.
    int length = lead >= 0xF0 && lead <= 0xF4   ? 4
                 : lead >= 0xE0 && lead <= 0xEF ? 3
                 : lead >= 0xC2 && lead <= 0xDF ? 2
                                                : 1;
    if (end - at < length) length = 1;
    for (int k = 1; k < length; ++k)
      if ((at[k] & 0xC0) != 0x80) length = 1;
    bound += other_bound_;
    at += length;
  }
  return static_cast<int>(std::min<long long>(bound, std::numeric_limits<int>::max()));
}

void AllFileListModel::Measure(int from, int to) {
  if (!metrics_) return;
  // Shaping a text is what costs: only an entry whose bound beats the
  // widest so far is measured, which skips nearly every entry of a list.
  for (int row = from; row < to; ++row) {
    const std::string& entry = list_.Entry(static_cast<std::size_t>(row));
    // A name is shown with its direction controls as visible marks, which
    // are wider than the controls: bound and measure what is shown.
    std::string marked;
    const std::string* shown = &entry;
    if (entry.find('\xE2') != std::string::npos) {
      marked = MarkDirectionControls(entry);
      shown = &marked;
    }
    if (WidthBound(*shown) <= widest_) continue;
    widest_ = std::max(widest_, metrics_->horizontalAdvance(QString::fromUtf8(*shown)));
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
  mime->setText(QString::fromUtf8(EntriesText(list_, std::move(rows))));
  return mime;
}

Qt::DropActions AllFileListModel::supportedDragActions() const { return Qt::CopyAction; }

}  // namespace velmora
