#pragma once
// Page 1, TabFrame(1) "ファイル一覧": the all-files list AllFileList (extended
// selection; selected entries drag out as text) and its save button.
#include <QGroupBox>
#include <QListView>
#include <QPushButton>

namespace velmora {

class ListPage : public QGroupBox {
  Q_OBJECT

 public:
  explicit ListPage(QWidget* parent = nullptr);

  QListView* AllFileList;
  QPushButton* FileListBut;
};

}  // namespace velmora
