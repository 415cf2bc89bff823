#pragma once
// The folder list Dir1 as a widget: a list over Dir1Model with each row
// indented by its level. A double-click or Enter on a row asks to open the
// folder that row stands for; a single click only selects it.
#include <QListView>

namespace velmora {

class Dir1View : public QListView {
  Q_OBJECT

 public:
  explicit Dir1View(QWidget* parent = nullptr);

 signals:
  void OpenRequested(int row);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace velmora
