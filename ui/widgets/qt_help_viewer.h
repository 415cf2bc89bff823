#pragma once
// The help viewer: a window of its own, owned by the main window, showing
// the help file at its start on Qt WebEngine.
#include <QPointer>
#include <QWebEngineView>
#include <QWidget>

#include "platform/help_viewer.h"

namespace velmora {

class QtHelpViewer : public HelpViewer {
 public:
  explicit QtHelpViewer(QWidget* owner = nullptr) : owner_(owner) {}
  // The window the dialogs are modal to, once it exists.
  void SetOwner(QWidget* owner) { owner_ = owner; }
  void ShowHelp(const std::string& help_file) override;

  // The window, once shown.
  QWidget* window() const { return window_; }
  QWebEngineView* view() const { return view_; }

 private:
  QPointer<QWidget> owner_;
  QPointer<QWidget> window_;
  QPointer<QWebEngineView> view_;
};

}  // namespace velmora
