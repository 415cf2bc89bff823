#pragma once
// The page viewer's find bar: Ctrl+F opens it over the bottom of the page.
// It searches with the engine's own find once the user pauses in typing
// (up to kPauseMs), never once a key: on a page of hundreds of thousands of links
// one search takes a while, and a search for each key would queue behind the
// others. A search that is still running when a new one starts is stopped
// first, and its answer is never shown. While one runs the bar says
// "検索中…"; then it shows which match is marked of how many ("3/120 件").
// Enter goes to the next match, Shift+Enter to the previous one, the arrows
// do the same. While the page is still loading the count is marked as of
// the part loaded so far, and the search runs again once the page has
// loaded. Esc or its close button closes the bar and takes the marks away.
// The page itself is never changed.
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

class QWebEngineFindTextResult;

namespace velmora {

inline constexpr const char* kFindSearchingText = "検索中…";
inline constexpr const char* kFindLoadingNote = "（読み込み中）";

// "3/120 件"; "0/0 件" when nothing matches; with the loading note while the
// page is still loading.
QString FindCountText(int active, int matches, bool page_loading);

class FindBar : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kHeight = 24;
  // How long the user's typing must pause before the text is searched: as
  // long as the last search took, within these bounds (a small page is
  // searched almost as the keys come, a huge one once the typing stops).
  static constexpr int kShortPauseMs = 60;
  static constexpr int kPauseMs = 250;

  FindBar(QWebEngineView* view, QWidget* parent);

  // Shows the bar over the bottom of the view, the text selected for typing.
  void Open();
  // Hides the bar, stops a search, takes the marks away and gives the page
  // the focus again.
  void Close();
  void FindNext();
  void FindPrevious();

  // True while a search is due (the pause is running) or under way.
  bool Searching() const { return pause_.isActive() || running_ != 0 || clearing_ != 0; }

  QLineEdit* Text;
  QToolButton* Previous;
  QToolButton* Next;
  QLabel* Count;
  QToolButton* CloseButton;

 signals:
  // A search was handed to the engine.
  void SearchStarted(const QString& text);
  // A search under way was stopped before its answer came.
  void SearchStopped(const QString& text);
  // The engine has answered the search under way and Count shows its result.
  void Found();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Searches the text as a new search (the first match from the top) or,
  // when the text is the one searched last, for the next or previous match.
  void Find(bool backward, bool again = false);
  // Hands the text to the engine (the next or previous match of its session).
  void Search(bool backward);
  void Stop();
  void TextChanged();
  void ShowResult(const QWebEngineFindTextResult& result);
  void Place();

  QPointer<QWebEngineView> view_;
  QTimer pause_;
  // Numbers the searches; only the answer of the newest one is shown.
  quint64 search_ = 0;
  // The search under way (0 for none), and its text.
  quint64 running_ = 0;
  QString running_text_;
  QElapsedTimer running_since_;
  // The search waiting for the page's selection to be cleared (0 for none).
  quint64 clearing_ = 0;
  // The text the engine searched last (its session), "" after a stop.
  QString searched_;
  bool page_loading_ = false;
};

}  // namespace velmora
