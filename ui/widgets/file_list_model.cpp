/*
 * Copies the folder view's names inside a model reset and answers the list from that copy alone.
 */
#include "ui/widgets/file_list_model.h"

#include "ui/widgets/plain_tip.h"

namespace velmora {

void File1Model::TakeEntries(const FolderView& view) {
  // The reset makes attached views drop their old indexes and selection, since any row may now
  // stand for another name.
  beginResetModel();
  names_.clear();
  names_.reserve(view.File1Count());
  for (std::size_t i = 0; i < view.File1Count(); ++i) names_.emplace_back(view.File1Entry(i));
  endResetModel();
}

int File1Model::rowCount(const QModelIndex& parent) const {
  // A flat list: no row has children.
  return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant File1Model::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // The tooltip holds the whole name, which the list's width may cut off.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  QString name = ShownName(names_[index.row()]);
  return role == Qt::ToolTipRole ? PlainTip(name) : name;
}

}  // namespace velmora
