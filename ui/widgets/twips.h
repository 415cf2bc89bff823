#pragma once
// The window is laid out in twips, 15 of them to a pixel at 96 dots per inch.
// Qt's logical pixels are 96-dpi pixels; on other screens Qt scales them.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace velmora {

constexpr int kTwipsPerPixel = 15;

constexpr int Twips(int twips) { return twips / kTwipsPerPixel; }
inline QRect TwipRect(int left, int top, int width, int height) {
  return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}
inline QPoint TwipPoint(int left, int top) { return QPoint(Twips(left), Twips(top)); }
inline QSize TwipSize(int width, int height) { return QSize(Twips(width), Twips(height)); }

}  // namespace velmora
