#pragma once
// The page viewer's browser on Qt WebEngine. Links are followed by the
// engine; a link to a document that the engine does not show itself (it
// would be a download) is handed on to open_elsewhere, which gives it to the
// desktop's program for it.
#include <QPointer>
#include <QWebEngineView>
#include <functional>
#include <string>

#include "platform/browser.h"

namespace velmora {

class WebBrowser : public Browser {
 public:
  WebBrowser(QWebEngineView* view, std::function<void(const std::string& path)> open_elsewhere);

  void Navigate2(const std::string& path) override;
  void GoBack() override;
  void GoForward() override;

 private:
  QPointer<QWebEngineView> view_;
};

}  // namespace velmora
