#include "ui/page_viewer.h"

#include "ui/twips.h"

namespace velmora {

PageViewer::PageViewer(QWidget* parent) : QGroupBox(QStringLiteral("HTML"), parent) {
  setObjectName(QStringLiteral("TabFrame(2)"));
  setGeometry(TwipRect(480, 5400, 4695, 3615));

  WebBrowser1 = new QWebEngineView(this);
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  WebBrowser1->setGeometry(TwipRect(240, 240, 4215, 2775));

  const char* captions[] = {"<<", ">>", "保存"};
  const int lefts[] = {360, 1200, 3480};
  for (int k = 0; k < 3; ++k) {
    auto* button = new QPushButton(QString::fromUtf8(captions[k]), this);
    button->setObjectName(QStringLiteral("WebCtrlButton(%1)").arg(k));
    button->setGeometry(TwipRect(lefts[k], 3120, 735, 375));
    WebCtrlButton[k] = button;
  }
}

}  // namespace velmora
