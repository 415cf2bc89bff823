#pragma once
// The page viewer's browser on Qt WebEngine. Links are followed by the
// engine; a link to a document that the engine does not show itself (it
// would be a download) is handed on to open_elsewhere, which gives it to the
// desktop's program for it.
//
// The pages it shows are local files, and a page in a listed tree may have
// been written by anyone who can write there. The viewer is therefore held to
// what a listing needs (LockDownViewer): no page script, no reading of other
// local files from a page, nothing fetched from the network, no address
// other than a local file in the view, and nothing opened without the user's
// click. A click on a program or a launcher (an executable, a script with
// its execute bit, a desktop entry) is refused with a message instead of
// being handed to the desktop, which might run it.
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <string>

#include "platform/browser.h"

namespace velmora {

// Gives view the page, the settings and the request filter that hold it to
// local files (once: a view already held is left as it is). Whatever
// connects to the view's page comes after.
void LockDownViewer(QWebEngineView* view);

// True when the file at path is a program or a launcher (something the
// desktop's opener might run rather than show), or no regular file at all.
bool IsProgramOrLauncher(const QString& path);

class WebBrowser : public Browser {
 public:
  // refuse is told the message for each link that is not followed.
  WebBrowser(QWebEngineView* view, std::function<void(const std::string& path)> open_elsewhere,
             std::function<void(const std::string& message)> refuse = {});

  void Navigate2(const std::string& path) override;
  void GoBack() override;
  void GoForward() override;

 private:
  QPointer<QWebEngineView> view_;
};

}  // namespace velmora
