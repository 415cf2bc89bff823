#pragma once
// The page viewer's browser on Qt WebEngine. Links are followed by the
// engine; a link to a document that the engine does not show itself (it
// would be a download) is handed on to open_elsewhere, which gives it to the
// desktop's program for it.
//
// The pages it shows are local files, and a page in a listed tree may have
// been written by anyone who can write there. The viewer is therefore held to
// what a listing needs (LockDownViewer): no page script, nothing fetched from
// the network, no address other than a local file in the view, and nothing
// opened without the user's click. The engine opens no local file itself:
// the viewer's own address scheme (kViewerScheme) serves each one, opened
// by the program (viewer_files.h), and a page loads nothing besides itself
// but regular files in its folder or below that its owner may read.
//
// A click on a program or a launcher (an executable, a script with its
// execute bit, a desktop entry) is refused with a message instead of being
// handed to the desktop, which might run it; a document that another user
// could replace after it was judged is handed on as a private copy.
//
// The engine's renderer is held within a memory bound: a page past it is
// stopped with a message, and the viewer shows the next page as before.
// Earlier pages are not kept in memory: a renderer that holds more than the
// retain bound when another page is asked for is replaced by a fresh one
// (back and forward still reach every earlier page, loaded again).
#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/browser.h"

namespace velmora {

// The address scheme of the viewer's local files: velmora-file://local/path.
inline constexpr const char* kViewerScheme = "velmora-file";
inline constexpr const char* kViewerHost = "local";

// Makes the viewer's scheme known to the engine; before the application
// object is made (PrepareWebEngine).
void RegisterViewerScheme();

// The address the viewer shows the local file at path (its bytes) under.
QUrl ViewerUrl(const std::string& path);

// The local path (as the file system's bytes) of a viewer address or a
// file address; false for any other address.
bool LocalPathOfUrl(const QUrl& url, QByteArray& path);

// Gives view the page, the settings, the request filter and the file
// server that hold it to local files (once: a view already held is left as
// it is). Whatever connects to the view's page comes after.
void LockDownViewer(QWebEngineView* view);

// The renderer's memory bound for the viewer in view, in bytes (the default
// is the smaller of 1.5 GiB and half the machine's memory).
void SetRendererMemoryBound(QWebEngineView* view, std::int64_t bytes);

// The renderer's memory past which another page starts in a fresh
// renderer, in bytes (256 MiB by default).
void SetRendererRetainBound(QWebEngineView* view, std::int64_t bytes);

// True when the file at path is a program or a launcher (something the
// desktop's opener might run rather than show), or no regular file at all.
bool IsProgramOrLauncher(const QString& path);

// The same for an open regular file: its first bytes, and mode (whose
// execute bits make what the bytes say count whatever the name says).
bool IsProgramOrLauncher(int fd, mode_t mode, const QString& name);

class WebBrowser : public Browser {
 public:
  // refuse is told the message for each link that is not followed.
  WebBrowser(QWebEngineView* view, std::function<void(const std::string& path)> open_elsewhere,
             std::function<void(const std::string& message)> refuse = {});

  // The window's own page file (absolute, as written): shown at its file
  // address, read by the engine itself, while it lies where only the runner
  // and root can change it; every other page comes through the viewer's
  // scheme.
  void SetOwnPage(const std::string& path);

  void Navigate2(const std::string& path) override;
  void GoBack() override;
  void GoForward() override;

 private:
  QPointer<QWebEngineView> view_;
};

}  // namespace velmora
