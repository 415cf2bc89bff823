#pragma once
// What the program sets up around its window.
#include <QApplication>

namespace velmora {

// Before the QApplication exists: the web engine's needs. Its sandbox
// cannot run for root, so it is turned off then, and only then.
void PrepareWebEngine();

// Japanese for Qt's own texts (dialogs, buttons, the calendar) from Qt's
// translations, the Japanese locale for dates, and a Japanese font. Returns
// false when Qt's Japanese translations are not installed.
bool SetUpJapanese(QApplication& app);

}  // namespace velmora
