#include "ui/widgets/qt_desktop_opener.h"

#include <QDesktopServices>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace velmora {
namespace {

constexpr int kQueryTimeoutMs = 5000;

// False only when the desktop says it has no program for the type; when
// it cannot be asked, the opener itself decides.
bool DesktopHasProgramFor(const QString& file) {
  QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (query.isEmpty()) return true;
  QString type = QMimeDatabase().mimeTypeForFile(file).name();
  QProcess process;
  process.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
  if (!process.waitForFinished(kQueryTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
    process.kill();
    process.waitForFinished();
    return true;
  }
  return !process.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

bool QtDesktopOpener::Open(const std::string& path) {
  QString file = QFile::decodeName(path.c_str());
  if (!DesktopHasProgramFor(file)) return false;
  // xdg-open itself, whatever Qt's platform plugin offers (some offer no
  // desktop services at all); Qt's own way where there is no xdg-open.
  QString open = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!open.isEmpty()) return QProcess::startDetached(open, {file});
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

}  // namespace velmora
