#pragma once
// The program's pictures, drawn as SVG in the resources (:/icons/NAME.svg).
#include <QIcon>
#include <QPixmap>

namespace velmora {

// The icon NAME, rendered for the sizes Qt asks of it.
QIcon LoadIcon(const char* name);
// NAME rendered at size x size logical pixels.
QPixmap LoadPixmap(const char* name, int size);

}  // namespace velmora
