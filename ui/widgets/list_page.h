#pragma once
// Page 1, TabFrame(1) "ファイル一覧": the all-files list AllFileList (extended
// selection; selected entries drag out as text; Ctrl+A selects every entry
// and Ctrl+C copies the selected ones as the drag carries them; each entry
// keeps its file name in sight, see entry_delegate.h) and its save button.
#include <QGroupBox>
#include <QListView>
#include <QPushButton>

namespace velmora {

class ListPage : public QGroupBox {
  Q_OBJECT

 public:
  explicit ListPage(QWidget* parent = nullptr);

  // Puts the selected entries on the clipboard, one a line.
  void CopySelection();

  QListView* AllFileList;
  QPushButton* FileListBut;
};

}  // namespace velmora
