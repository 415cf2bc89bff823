#include "ui/web_browser.h"

#include <QFile>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace velmora {

WebBrowser::WebBrowser(QWebEngineView* view,
                       std::function<void(const std::string& path)> open_elsewhere)
    : view_(view) {
  QWebEngineProfile* profile = view->page()->profile();
  QObject::connect(
      profile, &QWebEngineProfile::downloadRequested, view,
      [view, open_elsewhere](QWebEngineDownloadRequest* download) {
        if (download->page() != view->page()) return;
        QUrl url = download->url();
        download->cancel();
        if (!url.isLocalFile() || !open_elsewhere) return;
        // The path's own bytes: a name that is not UTF-8 is
        // %XX in the link.
        open_elsewhere(
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
      });
}

void WebBrowser::Navigate2(const std::string& path) {
  if (view_) view_->load(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
}

void WebBrowser::GoBack() {
  if (view_) view_->back();
}

void WebBrowser::GoForward() {
  if (view_) view_->forward();
}

}  // namespace velmora
