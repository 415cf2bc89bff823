/*
 * Adapts Qt's save dialog: a proxy model rewrites size and date cells in the default locale, and
 * the columns are fitted at once and again after each folder loads.
 */
#include "ui/widgets/save_box_view.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace velmora {
namespace {

// The column order of QFileSystemModel, which an identity proxy leaves unchanged.
enum Column { kName = 0, kSize = 1, kType = 2, kModified = 3 };

class LocalTextsModel : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (files && role == Qt::DisplayRole && index.isValid()) {
      // The file model understands only its own indexes. Folder sizes, invalid dates and the other
      // columns fall through to the base class.
      QModelIndex source = mapToSource(index);
      if (index.column() == kModified) {
        QDateTime modified = files->lastModified(source);
        if (modified.isValid()) return QLocale().toString(modified, QLocale::ShortFormat);
      } else if (index.column() == kSize && !files->isDir(source)) {
        return QLocale().formattedDataSize(files->size(source));
      }
    }
    return QIdentityProxyModel::data(index, role);
  }
};

// The last section's stretch is turned off so that the name column alone takes the free width.
void FitColumns(QTreeView* view) {
  QHeaderView* header = view->header();
  for (int column : {kSize, kType, kModified}) view->resizeColumnToContents(column);
  header->setSectionResizeMode(kName, QHeaderView::Stretch);
  header->setStretchLastSection(false);
}

}  // namespace

void FitSaveBox(QFileDialog& box) {
  // The box owns the proxy as its parent and sets its own file model as the source.
  box.setProxyModel(new LocalTextsModel(&box));
  // Room for a name beside the size, the type and the date.
  box.resize(box.sizeHint().expandedTo(QSize(760, 460)));
  auto* view = box.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* files = box.findChild<QFileSystemModel*>();
  if (!view || !files) return;
  FitColumns(view);
  // Folders are read in the background, so rows can arrive after the first fit. With the view as
  // context, the connection ends when the view is destroyed.
  QObject::connect(files, &QFileSystemModel::directoryLoaded, view,
                   [view](const QString&) { FitColumns(view); });
}

}  // namespace velmora
