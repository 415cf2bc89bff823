/*
 * Searches the viewer's page through QWebEnginePage::findText and shows the count it reports.
 * Typing, the arrow buttons and the keys caught in the event filter lead to Find, which returns
 * before the result is known; the engine answers later through findTextFinished, and ShowResult
 * then writes the count. The searched text is kept in the line edit, so it outlives Close and Open
 * can search for it again.
 */
#include "ui/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

namespace velmora {

QString FindCountText(int active, int matches, bool searching) {
  if (!searching) return {};
  return QStringLiteral("%1/%2 件").arg(matches == 0 ? 0 : active).arg(matches);
}

FindBar::FindBar(QWebEngineView* view, QWidget* parent) : QFrame(parent), view_(view) {
  setObjectName(QStringLiteral("FindBar"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 1, 2, 1);
  layout->setSpacing(2);

  Text = new QLineEdit(this);
  Text->setObjectName(QStringLiteral("FindText"));
  Text->setPlaceholderText(QStringLiteral("ページ内を検索"));
  Text->setToolTip(QStringLiteral("ページ内を検索（Enter: 次へ、Shift+Enter: 前へ、Esc: 閉じる）"));
  Text->installEventFilter(this);
  auto make_button = [this](const char* name, Qt::ArrowType arrow, const char* tip) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    if (arrow != Qt::NoArrow) button->setArrowType(arrow);
    button->setToolTip(QString::fromUtf8(tip));
    button->setAutoRaise(true);
    button->setFixedSize(20, 20);
    return button;
  };
  Previous = make_button("FindPrevious", Qt::UpArrow, "前を検索（Shift+Enter）");
  Next = make_button("FindNext", Qt::DownArrow, "次を検索（Enter）");
  Count = new QLabel(this);
  Count->setObjectName(QStringLiteral("FindCount"));
  Count->setMinimumWidth(56);
  Count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  CloseButton = make_button("FindClose", Qt::NoArrow, "検索を閉じる（Esc）");
  CloseButton->setText(QStringLiteral("×"));
  layout->addWidget(Text, 1);
  layout->addWidget(Previous);
  layout->addWidget(Next);
  layout->addWidget(Count);
  layout->addWidget(CloseButton);

  connect(Text, &QLineEdit::textChanged, this, [this] { Find(false); });
  connect(Previous, &QToolButton::clicked, this, &FindBar::FindPrevious);
  connect(Next, &QToolButton::clicked, this, &FindBar::FindNext);
  connect(CloseButton, &QToolButton::clicked, this, &FindBar::Close);
  // Bound to the page the view has at this moment: one set later would not report here. PageViewer
  // therefore runs LockDownViewer, which replaces the page, before it makes the bar.
  connect(view->page(), &QWebEnginePage::findTextFinished, this, &FindBar::ShowResult);
  // A new page has no marks: the count starts again.
  connect(view, &QWebEngineView::loadStarted, this, [this] { Count->clear(); });
  hide();
}

void FindBar::Place() {
  if (!view_) return;
  QRect page = view_->geometry();
  // QRect::bottom() is top + height - 1, hence the + 1: a view at top 16 with height 185 has
  // bottom 200, so the bar gets y 177 and covers rows 177 to 200. The view's geometry is in its
  // parent's coordinates, so the bar needs the same parent.
  setGeometry(page.left(), page.bottom() + 1 - kHeight, page.width(), kHeight);
  raise();
}

void FindBar::Open() {
  Place();
  show();
  Text->setFocus(Qt::ShortcutFocusReason);
  Text->selectAll();
  // Showing the bar changes no text, so textChanged stays silent and the marks Close took away
  // need a new search.
  if (!Text->text().isEmpty()) Find(false);
}

void FindBar::Close() {
  hide();
  Count->clear();
  if (view_) {
    view_->page()->findText(QString());  // takes the marks away
    view_->setFocus(Qt::OtherFocusReason);
  }
}

void FindBar::FindNext() { Find(false); }
void FindBar::FindPrevious() { Find(true); }

void FindBar::Find(bool backward) {
  if (!view_) return;
  QString text = Text->text();
  if (text.isEmpty()) {
    view_->page()->findText(QString());
    Count->clear();
    return;
  }
  view_->page()->findText(text,
                          backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

void FindBar::ShowResult(const QWebEngineFindTextResult& result) {
  // The text is looked at again because an answer may arrive after the field was emptied; the
  // count then stays blank.
  Count->setText(
      FindCountText(result.activeMatch(), result.numberOfMatches(), !Text->text().isEmpty()));
  emit Found();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Text && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Only the Shift bit is tested, as the keypad's Enter carries a modifier of its own.
      Find(key->modifiers() & Qt::ShiftModifier);
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      Close();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace velmora
