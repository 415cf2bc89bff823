#include "ui/web_browser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QMimeDatabase>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include "platform/unique_fd.h"
#include "ui/desktop_commands.h"

namespace velmora {
namespace {

// Every request of the viewer's pages: only local files (and what a page
// holds in itself) are loaded; nothing goes to the network.
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme();
    if (scheme != QLatin1String("file") && scheme != QLatin1String("data") &&
        scheme != QLatin1String("blob") && scheme != QLatin1String("about") &&
        scheme != QLatin1String("qrc"))
      info.block(true);
  }
};

// The viewer's page: the main frame shows local files only, reached by the
// program itself, by the user's click or by back and forward; a page that
// moves on by itself (a refresh) stays where it is. The link the user
// clicked last is kept, so that a download is handed on only when the user
// asked for it.
class GuardedPage : public QWebEnginePage {
 public:
  GuardedPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

  std::function<void(const QUrl& url)> refused;
  QUrl clicked;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override {
    const QString scheme = url.scheme();
    if (!is_main_frame)
      return scheme == QLatin1String("file") || scheme == QLatin1String("about") ||
             scheme == QLatin1String("data");
    // What the program itself shows from memory (setHtml) is a data address.
    if (type == NavigationTypeTyped && scheme == QLatin1String("data")) return true;
    if (!url.isLocalFile()) {
      if (type == NavigationTypeLinkClicked && refused) refused(url);
      return false;
    }
    switch (type) {
      case NavigationTypeLinkClicked:
        clicked = url;
        return true;
      case NavigationTypeTyped:
      case NavigationTypeBackForward:
      case NavigationTypeReload:
        clicked = QUrl();
        return true;
      default:
        return false;
    }
  }
};

// The path's own bytes: a name that is not UTF-8 is %XX in the link.
std::string LocalPathOf(const QUrl& url) {
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

}  // namespace

void LockDownViewer(QWebEngineView* view) {
  if (dynamic_cast<GuardedPage*>(view->page())) return;
  QWebEngineProfile* profile = view->page()->profile();
  auto* page = new GuardedPage(profile, view);
  view->setPage(page);
  auto* interceptor = new LocalOnlyInterceptor(page);
  page->setUrlRequestInterceptor(interceptor);
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  // Kept on: without it the engine refuses a link from one local page to
  // another local file, which is what the listing is made of. What a page
  // could read with it needs a script, and pages run none.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
  settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
  settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
  settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
  settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  // A page asks for no camera, screen, location or notification here.
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                     page->setFeaturePermission(origin, feature,
                                                QWebEnginePage::PermissionDeniedByUser);
                   });
}

bool IsProgramOrLauncher(const QString& path) {
  static const char* const kProgramTypes[] = {
      "application/x-executable",     "application/x-pie-executable",
      "application/x-sharedlib",      "application/x-desktop",
      "application/x-shellscript",    "application/x-ms-dos-executable",
      "application/x-msdownload",     "application/x-ms-shortcut",
      "application/vnd.appimage",     "application/x-java-archive",
      "application/x-java-jnlp-file", "application/x-msi",
      "application/vnd.flatpak.ref",  "application/vnd.flatpak"};
  // The type from the file's own first bytes, read without waiting (a FIFO
  // swapped in would block the window) and from the same open file that was
  // checked to be a regular one; anything else is not a document either.
  QByteArray bytes = QFile::encodeName(path);
  UniqueFd fd(open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (!fd || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  QByteArray head(4096, '\0');
  ssize_t got = pread(fd.Get(), head.data(), head.size(), 0);
  head.resize(got > 0 ? got : 0);
  QMimeDatabase types;
  auto is_program = [](const QMimeType& type) {
    for (const char* program : kProgramTypes)
      if (type.inherits(QLatin1String(program))) return true;
    return false;
  };
  if (is_program(types.mimeTypeForFileNameAndData(path, head))) return true;
  // With its execute bit, what the bytes say counts whatever the name says:
  // "#!" starts a program, and so does an executable named as a picture.
  if (!(st.st_mode & 0111)) return false;
  return head.startsWith("#!") || is_program(types.mimeTypeForData(head));
}

WebBrowser::WebBrowser(QWebEngineView* view,
                       std::function<void(const std::string& path)> open_elsewhere,
                       std::function<void(const std::string& message)> refuse)
    : view_(view) {
  LockDownViewer(view);
  auto* page = dynamic_cast<GuardedPage*>(view->page());
  page->refused = [refuse](const QUrl& url) {
    if (refuse)
      refuse(std::string(kLinkNotLocalMessage) + "\n" + url.toDisplayString().toStdString());
  };
  QWebEngineProfile* profile = page->profile();
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, view,
                   [view, page, open_elsewhere, refuse](QWebEngineDownloadRequest* download) {
                     if (download->page() != view->page()) return;
                     QUrl url = download->url();
                     download->cancel();
                     // Only what the user clicked, once; a frame or a page that starts
                     // a download by itself hands nothing over.
                     bool asked = url == page->clicked;
                     page->clicked = QUrl();
                     if (!asked || !url.isLocalFile() || !open_elsewhere) return;
                     std::string path = LocalPathOf(url);
                     if (IsProgramOrLauncher(QFile::decodeName(path.c_str()))) {
                       if (refuse) refuse(std::string(kOpenProgramRefusedMessage) + "\n" + path);
                       return;
                     }
                     open_elsewhere(path);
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
