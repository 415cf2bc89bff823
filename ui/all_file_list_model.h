#pragma once
// What the list box AllFileList shows: the entries of the all-files list.
// Entries are only ever appended or all cleared, so the model reads them in
// place; the window tells it when to catch up (Sync), and rows that the list
// lost meanwhile read as empty text until then. Selected entries can be
// dragged out as plain text, one entry a line; nothing can be dropped in.
#include <QAbstractListModel>

#include "output/all_file_list.h"

namespace velmora {

class AllFileListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  AllFileListModel(const AllFileList& list, QObject* parent = nullptr);

  // To be called from the list's listener: remembers a clear.
  void NoteChange();
  // Brings the rows up to the list.
  void Sync();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override;

 private:
  const AllFileList& list_;
  int rows_ = 0;
  bool cleared_ = false;
};

}  // namespace velmora
