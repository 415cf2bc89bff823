/*
 * Recomputes the children's places at each resize of the container, seen through an event filter,
 * and whenever a child is added. Each placement starts from the recorded design and not from the
 * current geometry, so rounding does not add up over many resizes.
 */
#include "ui/widgets/anchors.h"

#include <QEvent>
#include <cmath>

namespace velmora {

QRect Stretched(const QRect& designed, const Stretch& stretch, const QSize& growth) {
  int dx = std::max(growth.width(), 0);
  int dy = std::max(growth.height(), 0);
  auto share = [](double part, int whole) { return static_cast<int>(std::lround(part * whole)); };
  int left = designed.left() + share(stretch.left, dx);
  int top = designed.top() + share(stretch.top, dy);
  // Uses left plus width because QRect::right() is one less. With left 10, width 100, shares 0 and
  // 1 and growth 50, the edges are 10 and 160, so the width becomes 150.
  int right = designed.left() + designed.width() + share(stretch.right, dx);
  int bottom = designed.top() + designed.height() + share(stretch.bottom, dy);
  return QRect(left, top, right - left, bottom - top);
}

Anchors::Anchors(QWidget* container)
    : QObject(container), container_(container), designed_(container->size()) {
  container->installEventFilter(this);
}

void Anchors::Add(QWidget* child, Stretch stretch) {
  children_.push_back({child, child->geometry(), stretch});
  Place();
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
  if (watched == container_ && event->type() == QEvent::Resize) Place();
  return QObject::eventFilter(watched, event);
}

void Anchors::Place() {
  QSize growth = container_->size() - designed_;
  for (const Child& child : children_)
    child.widget->setGeometry(Stretched(child.designed, child.stretch, growth));
}

}  // namespace velmora
