/*
 * Shifts each row by the level its model reports and turns the gestures for opening a folder into
 * one signal. The signal carries a row number of the model, which Dir1Model::PathAt can turn into
 * a path; the view itself opens nothing.
 */
#include "ui/widgets/dir_list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "ui/widgets/dir_list_model.h"

namespace velmora {
namespace {

constexpr int kIndentPerLevel = 6;

class LevelDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shifted = option;
    // Only the left edge moves, so the row narrows from the left: level 3 starts 18 pixels in.
    shifted.rect.setLeft(option.rect.left() + Indent(index));
    QStyledItemDelegate::paint(painter, shifted, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Asks for the indent on top of the base width, because paint takes it off the row's left
    // side.
    return {size.width() + Indent(index), size.height()};
  }

 private:
  static int Indent(const QModelIndex& index) {
    return index.data(Dir1Model::kLevelRole).toInt() * kIndentPerLevel;
  }
};

}  // namespace

Dir1View::Dir1View(QWidget* parent) : QListView(parent) {
  setItemDelegate(new LevelDelegate(this));
  setUniformItemSizes(true);  // a folder may hold 20,000 subfolders
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(16, 16));
}

void Dir1View::mouseDoubleClickEvent(QMouseEvent* event) {
  QModelIndex index = indexAt(event->position().toPoint());
  // A left double-click on a row ends here, so the base class does not also act on it; other
  // buttons and the empty area go on to QListView.
  if (event->button() == Qt::LeftButton && index.isValid()) {
    emit OpenRequested(index.row());
    return;
  }
  QListView::mouseDoubleClickEvent(event);
}

void Dir1View::keyPressEvent(QKeyEvent* event) {
  // Key_Return is the main key and Key_Enter the one on the keypad. Without a current row both go
  // to the base class, as the arrow keys do.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      currentIndex().isValid()) {
    emit OpenRequested(currentIndex().row());
    return;
  }
  QListView::keyPressEvent(event);
}

}  // namespace velmora
