#pragma once
// Children that keep their designed places as their container grows: each
// edge of a child moves with a share of the growth, 0 staying with the
// container's left or top edge, 1 going with its right or bottom edge. A
// list that grows to the right and down has the shares 0, 0, 1, 1; a button
// in the bottom right corner 1, 1, 1, 1. The designed places are the
// children's places when they are added, for the container's designed size.
#include <QObject>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace velmora {

struct Stretch {
  double left = 0, top = 0, right = 0, bottom = 0;
};
inline constexpr Stretch kGrow{0, 0, 1, 1};
inline constexpr Stretch kBottomLeft{0, 1, 0, 1};
inline constexpr Stretch kBottomRight{1, 1, 1, 1};

// The place of a child designed at designed, in a container grown by growth
// (never below its designed size).
QRect Stretched(const QRect& designed, const Stretch& stretch, const QSize& growth);

class Anchors : public QObject {
  Q_OBJECT

 public:
  // container's designed size is its size now; the children follow each
  // resize of it.
  explicit Anchors(QWidget* container);

  void Add(QWidget* child, Stretch stretch);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Place();

  struct Child {
    QWidget* widget;
    QRect designed;
    Stretch stretch;
  };
  QWidget* container_;
  QSize designed_;
  std::vector<Child> children_;
};

}  // namespace velmora
