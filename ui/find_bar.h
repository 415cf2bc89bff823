#pragma once
// The page viewer's find bar: Ctrl+F opens it over the bottom of the page.
// It searches with the engine's own find as the text is typed; Enter goes
// to the next match, Shift+Enter to the previous one, the arrows do the
// same, and the bar shows which match is marked of how many ("3/120 件").
// Esc or its close button closes it and takes the marks away. The page
// itself is never changed.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWebEngineView>

class QWebEngineFindTextResult;

namespace velmora {

// "3/120 件"; "0/0 件" when nothing matches; "" with nothing to find.
QString FindCountText(int active, int matches, bool searching);

class FindBar : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kHeight = 24;

  FindBar(QWebEngineView* view, QWidget* parent);

  // Shows the bar over the bottom of the view, the text selected for typing.
  void Open();
  // Hides the bar, takes the marks away and gives the page the focus again.
  void Close();
  void FindNext();
  void FindPrevious();

  QLineEdit* Text;
  QToolButton* Previous;
  QToolButton* Next;
  QLabel* Count;
  QToolButton* CloseButton;

 signals:
  // The engine has answered a search and Count shows its result.
  void Found();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Find(bool backward);
  void ShowResult(const QWebEngineFindTextResult& result);
  void Place();

  QPointer<QWebEngineView> view_;
};

}  // namespace velmora
