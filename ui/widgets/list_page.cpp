/*
 * Builds the all-files page at fixed twip positions and copies its selection to the clipboard. The
 * constructor makes the list a drag source only and ties the copy key to CopySelection, which asks
 * the list's model for the mime data a drag would carry. The model is set from outside, after
 * construction.
 */
#include "ui/widgets/list_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QShortcut>
#include <memory>

#include "ui/widgets/entry_delegate.h"
#include "ui/widgets/twips.h"

namespace velmora {

ListPage::ListPage(QWidget* parent) : QGroupBox(QStringLiteral("ファイル一覧"), parent) {
  setObjectName(QStringLiteral("TabFrame(1)"));
  setGeometry(TwipRect(600, 5160, 4695, 3615));

  AllFileList = new QListView(this);
  AllFileList->setObjectName(QStringLiteral("AllFileList"));
  AllFileList->setGeometry(TwipRect(240, 360, 4215, 2580));
  AllFileList->setUniformItemSizes(true);  // up to tens of thousands of entries
  AllFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AllFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  AllFileList->setDragEnabled(true);
  AllFileList->setDragDropMode(QAbstractItemView::DragOnly);
  AllFileList->setDefaultDropAction(Qt::CopyAction);
  AllFileList->setAcceptDrops(false);
  AllFileList->setItemDelegate(new EntryDelegate(AllFileList));
  AllFileList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  auto* copy = new QShortcut(QKeySequence::Copy, AllFileList);
  // Active only while the list itself has the focus, so the copy key keeps its meaning in other
  // widgets.
  copy->setContext(Qt::WidgetShortcut);
  connect(copy, &QShortcut::activated, this, &ListPage::CopySelection);

  FileListBut = new QPushButton(QStringLiteral("保存"), this);
  FileListBut->setObjectName(QStringLiteral("FileListBut"));
  FileListBut->setGeometry(TwipRect(3360, 3120, 855, 375));
}

void ListPage::CopySelection() {
  QItemSelectionModel* selection = AllFileList->selectionModel();
  // selectionModel() is null until a model is set; a copy before then does nothing.
  if (!selection || !selection->hasSelection()) return;
  // The caller owns what mimeData() returns, and it may be null; the clipboard then keeps what it
  // had.
  std::unique_ptr<QMimeData> mime(AllFileList->model()->mimeData(selection->selectedIndexes()));
  if (mime) QGuiApplication::clipboard()->setText(mime->text());
}

}  // namespace velmora
