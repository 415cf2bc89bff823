/*
 * Shows a help file in a window built on the first call and reused afterwards, loading the file
 * anew each time.
 */
#include "ui/widgets/qt_help_viewer.h"

#include <QFile>
#include <QVBoxLayout>

#include "ui/widgets/icons.h"
#include "ui/widgets/web_browser.h"

namespace velmora {

void QtHelpViewer::ShowHelp(const std::string& help_file) {
  // Closing the window only hides it. If it is destroyed, for example with its owner, the QPointer
  // turns null and the next call builds another.
  if (!window_) {
    window_ = new QWidget(owner_, Qt::Window);
    window_->setObjectName(QStringLiteral("HelpWindow"));
    window_->setWindowTitle(QStringLiteral("Velmora ヘルプ"));
    window_->setWindowIcon(LoadIcon("velmora"));
    window_->resize(640, 560);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(window_);
    LockDownViewer(view_);
    layout->addWidget(view_);
  }
  view_->load(QUrl::fromLocalFile(QFile::decodeName(help_file.c_str())));
  window_->show();
  window_->raise();
  window_->activateWindow();
}

}  // namespace velmora
