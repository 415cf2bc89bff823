/*
 * Lays a raised panel and a vertical bar of three tabs side by side and turns clicks and keyboard
 * moves on the bar into TabChosen. Place computes both rectangles, once from the constructor and
 * again on each resize. The mark has no field of its own: SetMarked writes it into the tab's icon,
 * and Marked reads it back from there.
 */
#include "ui/widgets/tab_strip.h"

#include <QPainter>
#include <QPixmap>

#include "ui/widgets/twips.h"

namespace velmora {
namespace {

const QColor kMarkColor(0xC0, 0x30, 0x00);

QIcon MarkIcon() {
  QPixmap dot(16, 16);
  dot.fill(Qt::transparent);
  QPainter painter(&dot);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kMarkColor);
  painter.drawEllipse(QRectF(3, 3, 10, 10));
  return QIcon(dot);
}

}  // namespace

TabStrip::TabStrip(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("TabStrip1"));
  setGeometry(TwipRect(0, 0, 5175, 3975));

  panel_ = new QFrame(this);
  panel_->setFrameShape(QFrame::StyledPanel);
  panel_->setFrameShadow(QFrame::Raised);

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("TabStrip1Tabs"));
  tabs_->setShape(QTabBar::RoundedEast);
  tabs_->setExpanding(false);
  tabs_->setDrawBase(false);
  tabs_->setUsesScrollButtons(false);
  // The tabs go in before the signals are connected, because QTabBar makes the first tab current
  // and would otherwise announce it through TabChosen.
  for (const char* caption : {"設定", "TXT一覧", "ＨＴＭＬ一覧"})
    tabs_->addTab(QString::fromUtf8(caption));
  Place();

  // tabBarClicked comes also for the marked tab; currentChanged covers the
  // keyboard. A click on another tab gives both, which shows the page twice.
  connect(tabs_, &QTabBar::tabBarClicked, this, [this](int index) {
    // QTabBar gives -1 for a click beside the tabs.
    if (index >= 0) emit TabChosen(index);
  });
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0) emit TabChosen(index);
  });
}

void TabStrip::Place() {
  // The panel runs one pixel under the tabs: at the first width of 345 pixels the band takes 24,
  // so the tabs start at 321 and the panel is 322 wide.
  panel_->setGeometry(0, 0, width() - Twips(kTabBandTwips) + 1, height());
  tabs_->setGeometry(width() - Twips(kTabBandTwips), Twips(120), Twips(kTabBandTwips),
                     height() - Twips(240));
}

void TabStrip::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Place();
}

void TabStrip::SetMarked(int index, bool marked) {
  if (index < 0 || index >= tabs_->count() || Marked(index) == marked) return;
  tabs_->setTabIcon(index, marked ? MarkIcon() : QIcon());
  tabs_->setTabTextColor(index, marked ? kMarkColor : QColor());
  tabs_->setTabToolTip(index, marked ? QString::fromUtf8(kNewPageTip) : QString());
}

bool TabStrip::Marked(int index) const { return !tabs_->tabIcon(index).isNull(); }

}  // namespace velmora
