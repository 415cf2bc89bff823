#include "ui/widgets/page_viewer.h"

#include <QChildEvent>
#include <QPointer>
#include <QShortcut>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>

#include "ui/widgets/twips.h"
#include "ui/widgets/web_browser.h"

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
  // The menu is the viewer's own rather than the engine's, whose entries
  // read in English (the engine ships no Japanese texts here) and change
  // with what was clicked. Each entry asks the engine for its action; the
  // engine's entries that would save (a download, which the viewer hands
  // to the desktop's program for the file) or open another window (which
  // the viewer has not) are never offered; "保存" saves the page.
  auto* menu = new QMenu(WebBrowser1);
  menu->setObjectName(QStringLiteral("PageMenu"));
  QWebEngineContextMenuRequest* request = WebBrowser1->lastContextMenuRequest();
  auto add = [this, menu](QWebEnginePage::WebAction action, const char* text, bool enabled) {
    QAction* entry = menu->addAction(QString::fromUtf8(text));
    entry->setEnabled(enabled);
    QPointer<QWebEngineView> view = WebBrowser1;
    connect(entry, &QAction::triggered, this, [view, action] {
      if (view) view->triggerPageAction(action);
    });
  };
  QWebEngineHistory* history = WebBrowser1->history();
  add(QWebEnginePage::Back, "戻る", history->canGoBack());
  add(QWebEnginePage::Forward, "進む", history->canGoForward());
  add(QWebEnginePage::Reload, "再読み込み", true);
  menu->addSeparator();
  using Flag = QWebEngineContextMenuRequest::EditFlag;
  QWebEngineContextMenuRequest::EditFlags can =
      request ? request->editFlags() : QWebEngineContextMenuRequest::EditFlags();
  if (request && request->isContentEditable()) {
    add(QWebEnginePage::Undo, "元に戻す", can & Flag::CanUndo);
    add(QWebEnginePage::Redo, "やり直し", can & Flag::CanRedo);
    add(QWebEnginePage::Cut, "切り取り", can & Flag::CanCut);
    add(QWebEnginePage::Copy, "コピー", can & Flag::CanCopy);
    add(QWebEnginePage::Paste, "貼り付け", can & Flag::CanPaste);
  } else if (request && !request->selectedText().isEmpty()) {
    add(QWebEnginePage::Copy, "コピー", true);
  }
  QUrl link = request ? request->linkUrl() : QUrl();
  if (link.isValid()) add(QWebEnginePage::CopyLinkToClipboard, "リンクのアドレスをコピー", true);
  if (request && request->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage) {
    add(QWebEnginePage::CopyImageToClipboard, "画像をコピー", true);
    add(QWebEnginePage::CopyImageUrlToClipboard, "画像のアドレスをコピー", true);
  }
  add(QWebEnginePage::SelectAll, "すべて選択", true);
  menu->addSeparator();
  QAction* open = menu->addAction(QString::fromUtf8(kOpenInBrowserAction));
  connect(open, &QAction::triggered, this, &PageViewer::OpenInBrowserRequested);
  if (QByteArray target; LocalPathOfUrl(link, target)) {
    QAction* folder = menu->addAction(QString::fromUtf8(kOpenFolderAction));
    connect(folder, &QAction::triggered, this,
            [this, target] { emit OpenFolderRequested(target); });
  }
  return menu;
}

}  // namespace velmora
