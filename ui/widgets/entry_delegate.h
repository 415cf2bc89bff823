#pragma once
// How AllFileList draws an entry "folder   name": as wide as the widest
// entry, so that the list scrolls sideways as far as its longest entry, and
// with the file name kept in sight. When the name would lie right of the
// visible part, it is drawn at the right edge and the folder before it is
// cut short with "…"; when the list is scrolled so far that the name would
// lie left of it, the name is drawn at the left edge.
#include <QStyledItemDelegate>

namespace velmora {

// Where the name of width name_width starts: its natural place, moved into
// [view_left, view_right] as far as it fits; a name wider than the view
// starts at view_left.
int NameLeft(int natural_left, int name_width, int view_left, int view_right);

class EntryDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace velmora
