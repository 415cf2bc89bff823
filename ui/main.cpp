// velmora: the desktop window. It reads no command line.
#include <QApplication>

#include "ui/app_setup.h"
#include "ui/tab_form.h"

int main(int, char* argv[]) {
  velmora::PrepareWebEngine();
  // Qt's own options are not read either: only the program's name is passed.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  velmora::SetUpJapanese(app);
  velmora::TabForm window;
  QObject::connect(&window, &velmora::TabForm::Unloaded, &app, &QApplication::quit,
                   Qt::QueuedConnection);
  window.show();
  return app.exec();
}
