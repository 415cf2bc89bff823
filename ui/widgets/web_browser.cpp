#include "ui/widgets/web_browser.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QChildEvent>
#include <QFile>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <algorithm>
#include <fstream>

#include "core/error_message.h"
#include "platform/unique_fd.h"
#include "platform/utf8.h"
#include "ui/commands/desktop_commands.h"
#include "ui/widgets/viewer_files.h"

namespace velmora {
namespace {

// What the request filter tells the file server about each request of the
// viewer's scheme: the address of the page it is for, and whether it is
// the page itself. A page cannot set either (it runs no script), and the
// filter sets both on every request.
constexpr char kPageHeader[] = "X-Velmora-Page";
constexpr char kMainHeader[] = "X-Velmora-Main";

constexpr int kMemoryCheckMs = 100;
constexpr std::int64_t kDefaultMemoryBound = std::int64_t(1536) << 20;
constexpr std::int64_t kDefaultRetainBound = std::int64_t(256) << 20;

// The resident bytes of process pid; -1 when unknown.
std::int64_t ResidentBytes(qint64 pid) {
  if (pid <= 0) return -1;
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  std::int64_t total = 0, resident = 0;
  if (!(statm >> total >> resident)) return -1;
  return resident * sysconf(_SC_PAGESIZE);
}

bool IsViewerUrl(const QUrl& url) { return url.scheme() == QLatin1String(kViewerScheme); }

std::string PathOf(const QUrl& url) {
  QByteArray path;
  LocalPathOfUrl(url, path);
  return path.toStdString();
}

// Serves the viewer's local files: the page the view shows, or what a page
// loads (viewer_files.h says which files those may be). The engine is
// given the bytes of the file that was judged, read from the descriptor
// that was opened.
class LocalFileServer : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    QMap<QByteArray, QByteArray> headers = job->requestHeaders();
    std::string path = PathOf(job->requestUrl());
    ViewerFile file;
    if (headers.value(kMainHeader) == "1") {
      file = OpenShownFile(path);
    } else if (QUrl page = QUrl::fromEncoded(headers.value(kPageHeader)); IsViewerUrl(page)) {
      file = OpenPageResource(PathOf(page), path);
    } else {
      file.error = EACCES;
    }
    if (!file.fd) {
      job->fail(file.error == ENOENT || file.error == ENOTDIR
                    ? QWebEngineUrlRequestJob::UrlNotFound
                    : QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    QByteArray head(4096, '\0');
    ssize_t got = pread(file.fd.Get(), head.data(), head.size(), 0);
    head.resize(got > 0 ? got : 0);
    QString name = QFile::decodeName(path.c_str());
    QByteArray type = QMimeDatabase().mimeTypeForFileNameAndData(name, head).name().toLatin1();
    if (type == "text/html" && IsValidUtf8Start(head)) type += ";charset=utf-8";
    auto* device = new QFile(job);
    if (!device->open(file.fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      delete device;
      job->fail(QWebEngineUrlRequestJob::RequestFailed);
      return;
    }
    file.fd.Release();
    job->reply(type, device);
  }

 private:
  // A page of UTF-8 without a declaration is shown as UTF-8 (a sequence
  // cut at the end of the head counts as whole); any other page is left to
  // its own declaration.
  static bool IsValidUtf8Start(const QByteArray& head) {
    std::string_view text(head.constData(), head.size());
    for (std::size_t i = 0; i < text.size();) {
      std::size_t length = Utf8SequenceAt(text, i);
      if (length == 0) return text.size() - i < 4 && head.size() == 4096;
      i += length;
    }
    return true;
  }
};

// The window's own page file at path may be read by the engine itself, at
// its file address: it is a regular file, and neither it nor a folder on
// its way can be changed or swapped by anyone but the runner and root, so
// what the engine opens by name is the file that was judged. The engine
// reads it as fast as it reads any file (through the viewer's scheme a
// page of 100,000 links loads about three times slower).
bool OwnPageMayLoad(const std::string& own_page, const QUrl& url) {
  if (own_page.empty() || !url.isLocalFile() || PathOf(url) != own_page) return false;
  ViewerFile file = OpenShownFile(own_page);
  return file.fd && file.path == own_page && !OthersCanChange(file);
}

// Every request of the viewer's pages: the viewer's own local files (told
// which page they are for), and what a page holds in itself; no file
// address (the engine would open it itself) and nothing from the network,
// but the window's own page file as a main frame (OwnPageMayLoad).
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  std::string own_page;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    bool main = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    if (IsViewerUrl(url)) {
      info.setHttpHeader(kMainHeader, main ? "1" : "0");
      info.setHttpHeader(kPageHeader, info.firstPartyUrl().toEncoded());
      return;
    }
    if (main && OwnPageMayLoad(own_page, url)) return;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("data") && scheme != QLatin1String("blob") &&
        scheme != QLatin1String("about") && scheme != QLatin1String("qrc"))
      info.block(true);
  }
};

// The viewer's page: the main frame shows local files only, reached by the
// program itself, by the user's click or by back and forward; a page that
// moves on by itself (a refresh) stays where it is. A file address (a
// listing's link) is shown under the viewer's scheme instead. The link the
// user clicked last is kept, so that a download is handed on only when the
// user asked for it.
class GuardedPage : public QWebEnginePage {
 public:
  GuardedPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::linkHovered, this,
            [this](const QString& url) { hovered_ = url.isEmpty() ? QUrl() : QUrl(url); });
    memory_timer_.setInterval(kMemoryCheckMs);
    connect(&memory_timer_, &QTimer::timeout, this, [this] { CheckMemory(); });
    memory_timer_.start();
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus, int) {
              if (!stopped_.isEmpty() && refused_message)
                refused_message(std::string(kPageTooLargeMessage) + "\n" + PathOf(stopped_));
              stopped_ = QUrl();
              // The renderer was ended to make room: the page asked for
              // comes up in a fresh one.
              if (auto go = std::move(after_renderer_); go) QTimer::singleShot(0, this, go);
            });
  }

  std::function<void(const QUrl& url)> refused;
  // A link to a file or folder on a share (smb:), which the desktop opens.
  std::function<void(const QUrl& url)> share_link;
  std::function<void(const std::string& message)> refused_message;
  QUrl clicked;
  std::int64_t memory_bound = DefaultMemoryBound();
  std::int64_t retain_bound = kDefaultRetainBound;
  std::string own_page;  // the window's own page file (OwnPageMayLoad)
  LocalOnlyInterceptor* interceptor = nullptr;

  // Shows another page (go loads it, or goes back or forward). The engine
  // keeps in its renderer what earlier pages took (a page of 100,000 links
  // leaves some 400 MiB behind, and each page more): when the renderer
  // holds more than retain_bound, it is ended first and go runs once it
  // has gone, so that the new page starts in a fresh renderer. The history
  // belongs to the engine's side that stays, so back and forward go on
  // working through every earlier page, each loaded again from its file
  // when shown; no earlier page is kept in memory.
  void Show(std::function<void()> go) {
    if (after_renderer_) {  // a fresh renderer is on its way: go comes next
      after_renderer_ = std::move(go);
      return;
    }
    qint64 pid = renderProcessPid();
    if (stopped_.isEmpty() && ResidentBytes(pid) > retain_bound) {
      after_renderer_ = std::move(go);
      kill(static_cast<pid_t>(pid), SIGKILL);
      return;
    }
    go();
  }

  // A click on a link the engine does not even ask about (javascript:,
  // data:, view-source:, chrome: and the like go nowhere silently) is
  // refused as any other link that is not a local file. Web addresses are
  // refused where the engine asks (acceptNavigationRequest).
  void UserClicked() {
    if (!hovered_.isValid() || hovered_.isEmpty()) return;
    const QString scheme = hovered_.scheme();
    if (IsViewerUrl(hovered_) || scheme == QLatin1String("file") ||
        scheme == QLatin1String("http") || scheme == QLatin1String("https"))
      return;
    if (scheme == QLatin1String("smb") && share_link)
      share_link(hovered_);
    else if (refused)
      refused(hovered_);
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override {
    const QString scheme = url.scheme();
    if (!is_main_frame)
      return IsViewerUrl(url) || scheme == QLatin1String("about") ||
             scheme == QLatin1String("data");
    // What the program itself shows from memory (setHtml) is a data address.
    if (type == NavigationTypeTyped && scheme == QLatin1String("data")) return true;
    if (type != NavigationTypeLinkClicked && OwnPageMayLoad(own_page, url)) {
      clicked = QUrl();
      pending_click_ = QUrl();
      return true;
    }
    if (url.isLocalFile()) {
      // A listing's link: the same file under the viewer's scheme, as the
      // click it was.
      if (type != NavigationTypeLinkClicked && type != NavigationTypeTyped) return false;
      QUrl shown = ViewerUrl(PathOf(url));
      shown.setFragment(url.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
      pending_click_ = type == NavigationTypeLinkClicked ? shown : QUrl();
      QTimer::singleShot(0, this, [this, shown] { Show([this, shown] { load(shown); }); });
      return false;
    }
    if (!IsViewerUrl(url)) {
      if (type == NavigationTypeLinkClicked && url.scheme() == QLatin1String("smb") && share_link)
        share_link(url);
      else if (type == NavigationTypeLinkClicked && refused)
        refused(url);
      return false;
    }
    switch (type) {
      case NavigationTypeLinkClicked:
        // Another page from a renderer past the bound: shown in a fresh
        // one, still as the click it was.
        if (ResidentBytes(renderProcessPid()) > retain_bound && stopped_.isEmpty()) {
          pending_click_ = url;
          QTimer::singleShot(0, this, [this, url] { Show([this, url] { load(url); }); });
          return false;
        }
        clicked = url;
        return true;
      case NavigationTypeTyped:
        clicked = url == pending_click_ ? url : QUrl();
        pending_click_ = QUrl();
        return true;
      case NavigationTypeBackForward:
      case NavigationTypeReload:
        clicked = QUrl();
        return true;
      default:
        return false;
    }
  }

 private:
  static std::int64_t DefaultMemoryBound() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return kDefaultMemoryBound;
    return std::min(kDefaultMemoryBound, std::int64_t(pages) * size / 2);
  }

  // The renderer's resident memory against the bound; past it the
  // renderer is ended, and the page that was shown is named.
  void CheckMemory() {
    qint64 pid = renderProcessPid();
    if (pid <= 0 || !stopped_.isEmpty() || after_renderer_) return;
    if (ResidentBytes(pid) <= memory_bound) return;
    stopped_ = requestedUrl().isEmpty() ? url() : requestedUrl();
    if (stopped_.isEmpty()) stopped_ = QUrl(QStringLiteral("about:blank"));
    kill(static_cast<pid_t>(pid), SIGKILL);
  }

  QUrl hovered_;
  QUrl pending_click_;
  QUrl stopped_;
  QTimer memory_timer_;
  std::function<void()> after_renderer_;
};

// Tells the page of each left click on the engine's own widget (made when
// the page first shows).
class ClickWatch : public QObject {
 public:
  ClickWatch(QWebEngineView* view, GuardedPage* page) : QObject(page), view_(view), page_(page) {
    view->installEventFilter(this);
    if (view->focusProxy()) view->focusProxy()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view_ && event->type() == QEvent::ChildAdded) {
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
        child->installEventFilter(this);
    } else if (watched != view_ && event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      page_->UserClicked();
    }
    return false;
  }

 private:
  QPointer<QWebEngineView> view_;
  GuardedPage* page_;
};

LocalFileServer* ServerFor(QWebEngineProfile* profile) {
  if (auto* installed = const_cast<QWebEngineUrlSchemeHandler*>(
          profile->urlSchemeHandler(QByteArray(kViewerScheme))))
    return static_cast<LocalFileServer*>(installed);
  auto* server = new LocalFileServer(profile);
  profile->installUrlSchemeHandler(QByteArray(kViewerScheme), server);
  return server;
}

// A document the user clicked, judged on the file that is handed on: as it
// stands where nobody but the runner and root can change it, or else as a
// private copy. A program or a launcher is refused.
void HandOver(const std::string& path, const std::function<void(const std::string&)>& open,
              const std::function<void(const std::string&)>& refuse) {
  auto say = [&](const std::string& message) {
    if (refuse) refuse(message);
  };
  ViewerFile file = OpenShownFile(path);
  if (!file.fd) {
    say(std::string(kOpenProgramRefusedMessage) + "\n" + path);
    return;
  }
  mode_t mode = file.st.st_mode;
  ViewerFile handed;
  if (OthersCanChange(file)) {
    handed = PrivateCopy(file);
    if (!handed.fd) {
      say(std::string(kOpenCopyFailMessage) + "\n" + path + "\n" +
          SysErrorText(SysError::Of(handed.error, handed.path)));
      return;
    }
  } else {
    handed.fd = std::move(file.fd);
    handed.st = file.st;
    handed.path = file.path;
  }
  if (IsProgramOrLauncher(handed.fd.Get(), mode, QFile::decodeName(path.c_str()))) {
    say(std::string(kOpenProgramRefusedMessage) + "\n" + path);
    if (handed.path != file.path) {
      unlink(handed.path.c_str());
      rmdir(handed.path.substr(0, handed.path.rfind('/')).c_str());
    }
    return;
  }
  open(handed.path);
}

// A desktop entry by its content: its first group (after blank lines and
// comments) is "[Desktop Entry]".
bool IsDesktopEntry(const QByteArray& head) {
  QByteArray text = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
  for (const QByteArray& raw : text.split('\n')) {
    QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    return line == "[Desktop Entry]" || line == "[KDE Desktop Entry]";
  }
  return false;
}

}  // namespace

void RegisterViewerScheme() {
  if (QWebEngineUrlScheme::schemeByName(QByteArray(kViewerScheme)).name() == kViewerScheme) return;
  QWebEngineUrlScheme scheme{QByteArray(kViewerScheme)};
  // With a host, as the web's addresses: a path-only address resolves a
  // link's absolute path wrongly.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Local: no web page may reach it; local access: a listing's file links
  // reach the viewer (which shows them under this scheme).
  scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl ViewerUrl(const std::string& path) {
  // Escaped as the engine writes a path, so that the address compares
  // equal to the one it reports.
  QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/!$&'()*+,;=:@");
  return QUrl::fromEncoded(QByteArray(kViewerScheme) + "://" + kViewerHost + encoded,
                           QUrl::StrictMode);
}

bool LocalPathOfUrl(const QUrl& url, QByteArray& path) {
  if (!url.isLocalFile() && !IsViewerUrl(url)) return false;
  // The path's own bytes: a name that is not UTF-8 is %XX in the address.
  path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  return true;
}

void LockDownViewer(QWebEngineView* view) {
  if (dynamic_cast<GuardedPage*>(view->page())) return;
  QWebEngineProfile* profile = view->page()->profile();
  ServerFor(profile);
  auto* page = new GuardedPage(profile, view);
  view->setPage(page);
  new ClickWatch(view, page);
  auto* interceptor = new LocalOnlyInterceptor(page);
  page->setUrlRequestInterceptor(interceptor);
  page->interceptor = interceptor;
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  // The engine reads no local file itself (the request filter stops every
  // file address); what a page loads comes from the viewer's file server.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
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

void SetRendererMemoryBound(QWebEngineView* view, std::int64_t bytes) {
  if (auto* page = dynamic_cast<GuardedPage*>(view->page())) page->memory_bound = bytes;
}

void SetRendererRetainBound(QWebEngineView* view, std::int64_t bytes) {
  if (auto* page = dynamic_cast<GuardedPage*>(view->page())) page->retain_bound = bytes;
}

bool IsProgramOrLauncher(int fd, mode_t mode, const QString& name) {
  static const char* const kProgramTypes[] = {
      "application/x-executable",     "application/x-pie-executable",
      "application/x-sharedlib",      "application/x-desktop",
      "application/x-shellscript",    "application/x-ms-dos-executable",
      "application/x-msdownload",     "application/x-ms-shortcut",
      "application/vnd.appimage",     "application/x-java-archive",
      "application/x-java-jnlp-file", "application/x-msi",
      "application/vnd.flatpak.ref",  "application/vnd.flatpak"};
  QByteArray head(4096, '\0');
  ssize_t got = pread(fd, head.data(), head.size(), 0);
  head.resize(got > 0 ? got : 0);
  if (IsDesktopEntry(head)) return true;
  QMimeDatabase types;
  auto is_program = [](const QMimeType& type) {
    for (const char* program : kProgramTypes)
      if (type.inherits(QLatin1String(program))) return true;
    return false;
  };
  if (is_program(types.mimeTypeForFileNameAndData(name, head))) return true;
  // With its execute bit, what the bytes say counts whatever the name says:
  // "#!" starts a program, and so does an executable named as a picture.
  if (!(mode & 0111)) return false;
  return head.startsWith("#!") || is_program(types.mimeTypeForData(head));
}

bool IsProgramOrLauncher(const QString& path) {
  // Read without waiting (a FIFO swapped in would block the window) and
  // from the same open file that was checked to be a regular one; anything
  // else is not a document either.
  QByteArray bytes = QFile::encodeName(path);
  UniqueFd fd(open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (!fd || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  return IsProgramOrLauncher(fd.Get(), st.st_mode, path);
}

WebBrowser::WebBrowser(QWebEngineView* view,
                       std::function<void(const std::string& path)> open_elsewhere,
                       std::function<void(const std::string& message)> refuse)
    : view_(view) {
  LockDownViewer(view);
  // Every name in a message is shown as it reads: a directional control as
  // its mark.
  if (refuse)
    refuse = [refuse](const std::string& message) { refuse(MarkDirectionControls(message)); };
  auto* page = dynamic_cast<GuardedPage*>(view->page());
  page->refused = [refuse](const QUrl& url) {
    if (refuse)
      refuse(std::string(kLinkNotLocalMessage) + "\n" + url.toDisplayString().toStdString());
  };
  page->refused_message = refuse;
  page->share_link = [open_elsewhere](const QUrl& url) {
    if (open_elsewhere) open_elsewhere(url.toString(QUrl::FullyEncoded).toStdString());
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
                     if (!asked || !IsViewerUrl(url) || !open_elsewhere) return;
                     HandOver(PathOf(url), open_elsewhere, refuse);
                   });
}

namespace {

// Runs go on view's page once there is room for another page.
void ShowOn(QWebEngineView* view, std::function<void()> go) {
  if (auto* page = dynamic_cast<GuardedPage*>(view->page()))
    page->Show(std::move(go));
  else
    go();
}

}  // namespace

void WebBrowser::SetOwnPage(const std::string& path) {
  if (auto* page = view_ ? dynamic_cast<GuardedPage*>(view_->page()) : nullptr) {
    page->own_page = path;
    page->interceptor->own_page = path;
  }
}

void WebBrowser::Navigate2(const std::string& path) {
  if (!view_) return;
  QPointer<QWebEngineView> view = view_;
  // The window's own page at its file address when the engine may read it
  // itself (else the page asks for it under the viewer's scheme instead).
  auto* page = dynamic_cast<GuardedPage*>(view_->page());
  QUrl url = page && !page->own_page.empty() && path == page->own_page
                 ? QUrl::fromLocalFile(QFile::decodeName(path.c_str()))
                 : ViewerUrl(path);
  ShowOn(view_, [view, url] {
    if (view) view->load(url);
  });
}

void WebBrowser::GoBack() {
  if (!view_ || !view_->history()->canGoBack()) return;
  QPointer<QWebEngineView> view = view_;
  ShowOn(view_, [view] {
    if (view) view->back();
  });
}

void WebBrowser::GoForward() {
  if (!view_ || !view_->history()->canGoForward()) return;
  QPointer<QWebEngineView> view = view_;
  ShowOn(view_, [view] {
    if (view) view->forward();
  });
}

}  // namespace velmora
