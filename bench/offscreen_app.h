#pragma once
// The environment the window benchmarks run the window's code in: the
// settings, data and cache folders inside temp (never the user's), the
// offscreen platform unless another is asked for, WebEngine without the
// GPU and without its start-up dump. Called before the QApplication is
// made; then PrepareWebEngine and the application as the program makes it.
#include <QTemporaryDir>
#include <QtGlobal>

namespace velmora::bench {

inline void UseOffscreenEnvironment(const QTemporaryDir& temp) {
  qputenv("XDG_CONFIG_HOME", (temp.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (temp.path() + "/data").toUtf8());
  qputenv("XDG_CACHE_HOME", (temp.path() + "/cache").toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  qputenv("QT_LOGGING_RULES", "qt.webenginecontext.info=false");
}

}  // namespace velmora::bench
