#pragma once
// What the list box AllFileList shows: the entries of the all-files list.
// Entries are only ever appended or all cleared, so the model reads them in
// place; the window tells it when to catch up (Sync), and rows that the list
// lost meanwhile read as empty text until then. Selected entries can be
// dragged out as plain text, one entry a line; nothing can be dropped in.
// Each entry's tooltip is the whole entry; kNameRole gives its file name, so
// that the view can keep the name in sight.
#include <QAbstractListModel>
#include <QFontMetrics>
#include <optional>
#include <string>

#include "output/all_file_list.h"

namespace velmora {

class AllFileListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kNameRole = Qt::UserRole + 1;

  AllFileListModel(const AllFileList& list, QObject* parent = nullptr);

  // Measures entries with metrics from now on (the view's font), so that
  // every row is as wide as the widest entry: the view's rows share one
  // size, and the list must scroll sideways as far as its longest entry.
  void SetFontMetrics(const QFontMetrics& metrics);
  int WidestEntry() const { return widest_; }
  const AllFileList& list() const { return list_; }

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
  void Measure(int from, int to);
  // At least the width of entry in the metrics' font, found without
  // shaping the text.
  int WidthBound(const std::string& entry) const;

  const AllFileList& list_;
  int rows_ = 0;
  bool cleared_ = false;
  std::optional<QFontMetrics> metrics_;
  int widest_ = 0;  // pixels
  int ascii_bound_[128] = {};
  int other_bound_ = 1;
  int slack_ = 0;
};

}  // namespace velmora
