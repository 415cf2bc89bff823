#include "ui/web_browser.h"

#include <QDesktopServices>
#include <QFile>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace velmora {

WebBrowser::WebBrowser(QWebEngineView* view) : view_(view) {
  QWebEngineProfile* profile = view->page()->profile();
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, view,
                   [view](QWebEngineDownloadRequest* download) {
                     if (download->page() != view->page()) return;
                     QUrl url = download->url();
                     download->cancel();
                     if (url.isLocalFile()) QDesktopServices::openUrl(url);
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
