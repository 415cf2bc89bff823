#pragma once
// What the folder list Dir1 shows: the folders of the current folder's path
// from the root down to the current folder (open folders, indented one step
// per level), then the current folder's subfolders (closed folders, one step
// further in; links to folders with their own picture). The model holds the
// listing it was given, which never changes, so it can be painted at any
// time while the folder view moves on; the window hands it a new listing
// when it refreshes.
#include <QAbstractListModel>
#include <QIcon>
#include <string>
#include <vector>

#include "core/folder_view.h"

namespace velmora {

class Dir1Model : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kLevelRole = Qt::UserRole + 1;

  explicit Dir1Model(QObject* parent = nullptr);

  void SetListing(FolderView::ListingPtr listing);
  const FolderView::ListingPtr& listing() const { return listing_; }

  // The row of the current folder (the last folder of its path).
  int CurrentRow() const { return static_cast<int>(chain_.size()) - 1; }
  // The full path that a row stands for.
  std::string PathAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  FolderView::ListingPtr listing_;
  std::vector<std::string> chain_;  // "/", "/a", "/a/b", ...
  QIcon open_, closed_, link_;
};

}  // namespace velmora
