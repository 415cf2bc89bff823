#include "ui/all_file_list_model.h"

#include <QMimeData>
#include <algorithm>

namespace velmora {

AllFileListModel::AllFileListModel(const AllFileList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {}

void AllFileListModel::NoteChange() {
  if (list_.Count() == 0) cleared_ = true;
}

void AllFileListModel::Sync() {
  int count = static_cast<int>(list_.Count());
  if (cleared_ || count < rows_) {
    beginResetModel();
    rows_ = count;
    cleared_ = false;
    endResetModel();
  } else if (count > rows_) {
    beginInsertRows(QModelIndex(), rows_, count - 1);
    rows_ = count;
    endInsertRows();
  }
}

int AllFileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant AllFileListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  auto row = static_cast<std::size_t>(index.row());
  if (row >= list_.Count()) return QString();
  return QString::fromUtf8(list_.Entry(row));
}

Qt::ItemFlags AllFileListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractListModel::flags(index);
  if (index.isValid()) flags |= Qt::ItemIsDragEnabled;
  return flags;
}

QStringList AllFileListModel::mimeTypes() const { return {QStringLiteral("text/plain")}; }

QMimeData* AllFileListModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<int> rows;
  for (const QModelIndex& index : indexes)
    if (index.isValid()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QStringList lines;
  for (int row : rows) lines << data(index(row), Qt::DisplayRole).toString();
  auto* mime = new QMimeData;
  mime->setText(lines.join(QLatin1Char('\n')));
  return mime;
}

Qt::DropActions AllFileListModel::supportedDragActions() const { return Qt::CopyAction; }

}  // namespace velmora
