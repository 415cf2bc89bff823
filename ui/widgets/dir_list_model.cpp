/*
 * Turns a folder listing into one flat list of rows: first the chain of folders leading to the
 * current one, then its subfolders. SetListing builds the chain once inside a model reset, and
 * PathAt and data both split the row number at the chain's length, so the two must keep the same
 * order.
 */
#include "ui/widgets/dir_list_model.h"

#include "core/paths.h"
#include "platform/smb/share_address.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/plain_tip.h"

namespace velmora {

Dir1Model::Dir1Model(QObject* parent)
    : QAbstractListModel(parent),
      open_(LoadIcon("folder_open")),
      closed_(LoadIcon("folder")),
      link_(LoadIcon("folder_link")) {}

void Dir1Model::SetListing(FolderView::ListingPtr listing) {
  beginResetModel();
  listing_ = std::move(listing);
  chain_.clear();
  const std::string& path = listing_ ? listing_->path : std::string();
  if (ShareAddress address; IsShareAddress(path) && ParseShareAddress(path, address)) {
    // A folder on a share: from the share itself down.
    std::vector<std::string> names = std::move(address.names);
    // With its names emptied, the address stands for the share alone, which becomes row 0; the
    // loop then adds one name per row.
    address.names.clear();
    std::string folder = ShownAddress(address);
    chain_.push_back(folder);
    for (const std::string& name : names) chain_.push_back(folder += "/" + name);
  } else if (!path.empty() && path[0] == '/') {
    chain_.push_back("/");
    // The index runs one past the end so that the last folder is added too: "/a/b" gives "/a" at i
    // = 2 and "/a/b" at i = 4. For "/" alone, i > 1 keeps the root from being added twice.
    for (std::size_t i = 1; i <= path.size(); ++i)
      if (i == path.size() || path[i] == '/') {
        if (i > 1) chain_.push_back(path.substr(0, i));
      }
  } else if (!path.empty()) {
    chain_.push_back(path);
  }
  endResetModel();
}

std::string Dir1Model::PathAt(int row) const {
  if (row < 0) return "";
  if (row < static_cast<int>(chain_.size())) return chain_[row];
  // Rows after the chain count from 0 again: with a chain of 3, row 4 is subfolder 1. A row
  // outside the list gives an empty path.
  std::size_t sub = row - chain_.size();
  if (!listing_ || sub >= listing_->subfolders.size()) return "";
  return JoinPath(listing_->path, listing_->subfolders[sub].name);
}

int Dir1Model::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !listing_) return 0;
  return static_cast<int>(chain_.size() + listing_->subfolders.size());
}

QVariant Dir1Model::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  int row = index.row();
  int chain_rows = static_cast<int>(chain_.size());
  if (row < chain_rows) {
    const std::string& path = chain_[row];
    switch (role) {
      case Qt::DisplayRole:
        // Row 0 is shown whole, as the part of "/" after its last slash would be empty; lower rows
        // show just their last name.
        return row == 0 ? ShownName(path) : ShownName(path.substr(path.rfind('/') + 1));
      case Qt::ToolTipRole:
        return PlainTip(QString::fromUtf8(path));
      case Qt::DecorationRole:
        return open_;
      case kLevelRole:
        return row;
      default:
        return {};
    }
  }
  const FolderView::Subfolder& sub = listing_->subfolders[row - chain_rows];
  switch (role) {
    case Qt::DisplayRole:
      return ShownName(sub.name);
    case Qt::DecorationRole:
      return sub.is_link ? link_ : closed_;
    case kLevelRole:
      // The current folder is at level chain_rows - 1, so its subfolders all stand one step
      // deeper.
      return chain_rows;
    default:
      return {};
  }
}

}  // namespace velmora
