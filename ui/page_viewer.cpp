#include "ui/page_viewer.h"

#include <QChildEvent>
#include <QShortcut>
#include <QWebEngineContextMenuRequest>

#include "ui/twips.h"
#include "ui/web_browser.h"

namespace velmora {

PageViewer::PageViewer(QWidget* parent) : QGroupBox(QStringLiteral("HTML"), parent) {
  setObjectName(QStringLiteral("TabFrame(2)"));
  setGeometry(TwipRect(480, 5400, 4695, 3615));

  WebBrowser1 = new QWebEngineView(this);
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  WebBrowser1->setGeometry(TwipRect(240, 240, 4215, 2775));
  // Pages from the listed tree may be anyone's: no script, nothing remote.
  LockDownViewer(WebBrowser1);
  // A folder dropped onto the page is for the window (it shows the folder);
  // the engine would show the file instead. The engine's own widget, made
  // when the page first shows, takes drops too: it is told not to.
  WebBrowser1->setAcceptDrops(false);
  WebBrowser1->installEventFilter(this);
  WebBrowser1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(WebBrowser1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu* menu = MakeContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(WebBrowser1->mapToGlobal(at));
  });

  const char* captions[] = {"<<", ">>", "保存"};
  const int lefts[] = {360, 1200, 3480};
  for (int k = 0; k < 3; ++k) {
    auto* button = new QPushButton(QString::fromUtf8(captions[k]), this);
    button->setObjectName(QStringLiteral("WebCtrlButton(%1)").arg(k));
    button->setGeometry(TwipRect(lefts[k], 3120, 735, 375));
    WebCtrlButton[k] = button;
  }

  Find = new FindBar(WebBrowser1, this);
  auto* find = new QShortcut(QKeySequence::Find, this);
  find->setContext(Qt::WidgetWithChildrenShortcut);
  connect(find, &QShortcut::activated, Find, &FindBar::Open);
}

bool PageViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == WebBrowser1 && event->type() == QEvent::ChildPolished) {
    if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
      child->setAcceptDrops(false);
  }
  return QGroupBox::eventFilter(watched, event);
}

QMenu* PageViewer::MakeContextMenu() {
  QMenu* menu = WebBrowser1->createStandardContextMenu();
  menu->setObjectName(QStringLiteral("PageMenu"));
  // The engine's entries that would save (a download, which the viewer
  // hands to the desktop's program for the file) or open another window
  // (which the viewer has not) are left out; "保存" saves the page.
  for (QWebEnginePage::WebAction left_out :
       {QWebEnginePage::SavePage, QWebEnginePage::DownloadLinkToDisk,
        QWebEnginePage::DownloadImageToDisk, QWebEnginePage::DownloadMediaToDisk,
        QWebEnginePage::ViewSource, QWebEnginePage::OpenLinkInNewWindow,
        QWebEnginePage::OpenLinkInNewTab, QWebEnginePage::OpenLinkInNewBackgroundTab,
        QWebEnginePage::InspectElement})
    menu->removeAction(WebBrowser1->pageAction(left_out));
  menu->addSeparator();
  QAction* open = menu->addAction(QString::fromUtf8(kOpenInBrowserAction));
  connect(open, &QAction::triggered, this, &PageViewer::OpenInBrowserRequested);
  QWebEngineContextMenuRequest* request = WebBrowser1->lastContextMenuRequest();
  QUrl link = request ? request->linkUrl() : QUrl();
  if (QByteArray target; LocalPathOfUrl(link, target)) {
    QAction* folder = menu->addAction(QString::fromUtf8(kOpenFolderAction));
    connect(folder, &QAction::triggered, this,
            [this, target] { emit OpenFolderRequested(target); });
  }
  return menu;
}

}  // namespace velmora
