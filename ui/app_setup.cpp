/*
 * Process-wide Qt setup in two stages: PrepareWebEngine has to run before the QApplication is
 * constructed, since Qt reads the shared-context attribute at that point, while SetUpJapanese
 * needs the finished application.
 */
#include "ui/app_setup.h"

#include <unistd.h>

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>

#include "ui/icons.h"

namespace velmora {

void PrepareWebEngine() {
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool SetUpJapanese(QApplication& app) {
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  // The application owns the translator as its parent; installTranslator does not take ownership.
  auto* translator = new QTranslator(&app);
  bool loaded =
      translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (loaded) app.installTranslator(translator);

  QFont font = app.font();
  // Families are tried in order, so the font's previous family remains as the last resort.
  font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                    QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic"),
                    font.family()});
  font.setPixelSize(12);
  app.setFont(font);
  app.setWindowIcon(LoadIcon("velmora"));
  return loaded;
}

}  // namespace velmora
