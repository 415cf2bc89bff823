/*
 * Renders SVG resources into pixmaps at the screen's device pixel ratio and gathers several sizes
 * of one picture into an icon.
 */
#include "ui/widgets/icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace velmora {

QPixmap LoadPixmap(const char* name, int size) {
  QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
  qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  // At a ratio of 2, size 16 gives 32 x 32 device pixels, still laid out as 16.
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  painter.end();
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

QIcon LoadIcon(const char* name) {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(LoadPixmap(name, size));
  return icon;
}

}  // namespace velmora
