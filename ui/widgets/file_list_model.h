#pragma once
// What the file list File1 shows: a copy of File1's names taken when the
// window refreshes, so that painting never reads the folder view while a
// walk moves it.
#include <QAbstractListModel>
#include <string>
#include <vector>

#include "core/folder_view.h"

namespace velmora {

class File1Model : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  // Takes File1's current entries.
  void TakeEntries(const FolderView& view);
  const std::vector<std::string>& names() const { return names_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<std::string> names_;
};

}  // namespace velmora
