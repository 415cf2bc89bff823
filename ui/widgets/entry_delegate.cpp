/*
 * Paints an entry in two passes: the style draws the row without its text, then the folder part
 * and the file name are drawn separately so that the name can move. The name's place is worked out
 * in viewport coordinates from the row's text rectangle, which shifts as the list scrolls, and
 * NameLeft keeps it within the visible part. The size hint takes the widest entry from the model,
 * so rows of an AllFileListModel are at least that wide.
 */
#include "ui/widgets/entry_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

#include "ui/widgets/all_file_list_model.h"

namespace velmora {
namespace {

constexpr int kTextMargin = 3;

}  // namespace

int NameLeft(int natural_left, int name_width, int view_left, int view_right) {
  // The left bound is applied last and wins. In a view from 3 to 250, a name 80 wide at 300 moves
  // to 170; one 400 wide would land at -150 and starts at 3 instead, so its beginning shows.
  if (natural_left + name_width > view_right) natural_left = view_right - name_width;
  return std::max(natural_left, view_left);
}

QSize EntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  if (const auto* model = qobject_cast<const AllFileListModel*>(index.model()))
    size.setWidth(std::max(size.width(), model->WidestEntry() + 4 * kTextMargin));
  return size;
}

void EntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QString text = opt.text;
  const QString name = index.data(AllFileListModel::kNameRole).toString();
  // The style still draws the background, selection and focus, but with no text, which would
  // otherwise show beneath the text drawn below.
  opt.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
  const QFontMetrics& metrics = opt.fontMetrics;
  int name_width = metrics.horizontalAdvance(name);
  // The entry's text ends with the name, so the name starts at the full width less its own: from
  // 5, a text of 380 with a name of 80 puts it at 305.
  int natural = text_rect.left() + metrics.horizontalAdvance(text) - name_width;
  int view_right = text_rect.right();
  int view_left = text_rect.left();
  if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
    // The limits come from the viewport and not from the row, which may be far wider than what is
    // visible.
    view_left = kTextMargin;
    view_right = view->viewport()->width() - kTextMargin;
  }
  int name_left = NameLeft(natural, name_width, view_left, view_right);

  painter->save();
  QPalette::ColorGroup group =
      opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  painter->setPen(opt.palette.color(
      group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(opt.font);
  int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  // The folder and the blanks, cut short where the name has moved over them.
  QString before = text.left(text.size() - name.size());
  int before_width = name_left - text_rect.left();
  // Nothing is left for the folder when the name starts at or before the text's left edge.
  if (before_width > 0) {
    QString shown =
        name_left == natural ? before : metrics.elidedText(before, Qt::ElideRight, before_width);
    painter->drawText(QRect(text_rect.left(), text_rect.top(), before_width, text_rect.height()),
                      flags, shown);
  }
  painter->drawText(QRect(name_left, text_rect.top(), name_width + 1, text_rect.height()), flags,
                    name);
  // The view uses the same painter for the rows that follow, so the pen and font must not stay
  // changed.
  painter->restore();
}

}  // namespace velmora
