#pragma once
// Page 2, TabFrame(2) "HTML": the embedded browser WebBrowser1 and the
// buttons WebCtrlButton(0) "<<", (1) ">>" and (2) "保存". Ctrl+F opens the
// find bar over the bottom of the page (find_bar.h). The page's context menu
// is the viewer's own, in Japanese: back, forward, reload, what applies to
// what was clicked (copy, the link's or picture's address), select all,
// "既定のブラウザで開く" and, on a link to a local file, "フォルダを開く";
// the engine runs the first ones, the window the last two.
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QWebEngineView>
#include <array>

#include "ui/widgets/find_bar.h"

namespace velmora {

inline constexpr const char* kOpenInBrowserAction = "既定のブラウザで開く";
inline constexpr const char* kOpenFolderAction = "フォルダを開く";

class PageViewer : public QGroupBox {
  Q_OBJECT

 public:
  explicit PageViewer(QWidget* parent = nullptr);

  QWebEngineView* WebBrowser1;
  std::array<QPushButton*, 3> WebCtrlButton;
  FindBar* Find;

  // The context menu for the engine's last context-menu request; the
  // caller owns it.
  QMenu* MakeContextMenu();

 signals:
  void OpenInBrowserRequested();
  // The local path a link leads to, as the file system's bytes.
  void OpenFolderRequested(const QByteArray& link_target);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace velmora
