#include "ui/widgets/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <algorithm>

namespace velmora {

QString FindCountText(int active, int matches, bool page_loading) {
  QString count = QStringLiteral("%1/%2 件").arg(matches == 0 ? 0 : active).arg(matches);
  return page_loading ? count + QString::fromUtf8(kFindLoadingNote) : count;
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

  pause_.setSingleShot(true);
  pause_.setInterval(kShortPauseMs);
  connect(&pause_, &QTimer::timeout, this, [this] { Find(false); });
  connect(Text, &QLineEdit::textChanged, this, &FindBar::TextChanged);
  connect(Previous, &QToolButton::clicked, this, &FindBar::FindPrevious);
  connect(Next, &QToolButton::clicked, this, &FindBar::FindNext);
  connect(CloseButton, &QToolButton::clicked, this, &FindBar::Close);
  // A new page has no marks: what was searched belongs to the page before.
  // Its count is of the part loaded so far until it has loaded, and then
  // the text is searched again.
  connect(view, &QWebEngineView::loadStarted, this, [this] {
    page_loading_ = true;
    Stop();
    if (isVisible() && !Text->text().isEmpty()) {
      Count->setText(QString::fromUtf8(kFindSearchingText));
      pause_.start();
    } else {
      Count->clear();
    }
  });
  connect(view, &QWebEngineView::loadFinished, this, [this] {
    page_loading_ = false;
    if (isVisible() && !Text->text().isEmpty() && !pause_.isActive()) Find(false, true);
  });
  hide();
}

void FindBar::Place() {
  if (!view_) return;
  QRect page = view_->geometry();
  setGeometry(page.left(), page.bottom() + 1 - kHeight, page.width(), kHeight);
  raise();
}

void FindBar::Open() {
  Place();
  show();
  Text->setFocus(Qt::ShortcutFocusReason);
  Text->selectAll();
  if (!Text->text().isEmpty()) Find(false);
}

void FindBar::Close() {
  hide();
  pause_.stop();
  Stop();  // takes the marks away
  Count->clear();
  if (view_) view_->setFocus(Qt::OtherFocusReason);
}

void FindBar::FindNext() { Find(false); }
void FindBar::FindPrevious() { Find(true); }

void FindBar::TextChanged() {
  clearing_ = 0;
  if (!Text->text().isEmpty()) {
    Count->setText(QString::fromUtf8(kFindSearchingText));
    pause_.start();
    return;
  }
  pause_.stop();
  Stop();
  Count->clear();
}

void FindBar::Stop() {
  const bool was_running = running_ != 0;
  running_ = 0;
  clearing_ = 0;
  // The engine's stop ends the search under way (its count of matches
  // would go on otherwise) and its session, marks and all: the next search
  // is a new one.
  if (view_ && (was_running || !searched_.isEmpty())) view_->page()->findText(QString());
  searched_.clear();
  if (was_running) emit SearchStopped(running_text_);
}

void FindBar::Find(bool backward, bool again) {
  pause_.stop();
  if (!view_) return;
  const QString text = Text->text();
  if (text.isEmpty()) return;
  if (text != searched_ || again) {
    // A new text (or the same on a page that has changed): the search under
    // way is stopped and the new one counts anew. Searched again, the text
    // is found from the top rather than after the match marked last.
    Stop();
    if (again) {
      // The engine's new session starts after the page's selection, which is
      // the match marked last: the selection is cleared first, and only once
      // that is done is the text handed on, so the order cannot change.
      const quint64 search = ++search_;
      clearing_ = search;
      Count->setText(QString::fromUtf8(kFindSearchingText));
      QPointer<FindBar> self(this);
      view_->page()->runJavaScript(QStringLiteral("getSelection().removeAllRanges()"),
                                   QWebEngineScript::ApplicationWorld,
                                   [self, search, backward](const QVariant&) {
                                     if (!self || self->clearing_ != search) return;
                                     self->clearing_ = 0;
                                     self->Search(backward);
                                   });
      return;
    }
  }
  Search(backward);
}

void FindBar::Search(bool backward) {
  const QString text = Text->text();
  if (!view_ || text.isEmpty()) return;
  // The same text again: the next or previous match; the engine answers it
  // in place of any answer still to come.
  running_ = ++search_;
  running_text_ = text;
  running_since_.start();
  searched_ = text;
  Count->setText(QString::fromUtf8(kFindSearchingText));
  emit SearchStarted(text);
  QPointer<FindBar> self(this);
  const quint64 search = running_;
  view_->page()->findText(text,
                          backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                          [self, search](const QWebEngineFindTextResult& result) {
                            if (self && self->running_ == search) self->ShowResult(result);
                          });
}

void FindBar::ShowResult(const QWebEngineFindTextResult& result) {
  running_ = 0;
  pause_.setInterval(int(std::clamp<qint64>(running_since_.elapsed(), kShortPauseMs, kPauseMs)));
  Count->setText(FindCountText(result.activeMatch(), result.numberOfMatches(), page_loading_));
  emit Found();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Text && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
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
