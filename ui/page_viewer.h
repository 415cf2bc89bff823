#pragma once
// Page 2, TabFrame(2) "HTML": the embedded browser WebBrowser1 and the
// buttons WebCtrlButton(0) "<<", (1) ">>" and (2) "保存".
#include <QGroupBox>
#include <QPushButton>
#include <QWebEngineView>
#include <array>

namespace velmora {

class PageViewer : public QGroupBox {
  Q_OBJECT

 public:
  explicit PageViewer(QWidget* parent = nullptr);

  QWebEngineView* WebBrowser1;
  std::array<QPushButton*, 3> WebCtrlButton;
};

}  // namespace velmora
