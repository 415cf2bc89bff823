#pragma once
// The page viewer's browser on Qt WebEngine. Links are followed by the
// engine; a link to a document that the engine does not show itself (it
// would be a download) is opened with the desktop's program for it.
#include <QPointer>
#include <QWebEngineView>

#include "platform/browser.h"

namespace velmora {

class WebBrowser : public Browser {
 public:
  explicit WebBrowser(QWebEngineView* view);

  void Navigate2(const std::string& path) override;
  void GoBack() override;
  void GoForward() override;

 private:
  QPointer<QWebEngineView> view_;
};

}  // namespace velmora
