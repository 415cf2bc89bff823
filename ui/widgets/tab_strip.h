#pragma once
// TabStrip1: a panel with the three tabs "設定", "TXT一覧" and "ＨＴＭＬ一覧"
// running down its right edge. The pages lie over the panel; the strip only
// marks a tab and tells which one was clicked. Showing a page does not move
// the mark, so the shown page can differ from the marked tab, and a click on
// the marked tab is still told.
#include <QColor>
#include <QFrame>
#include <QTabBar>

namespace velmora {

class TabStrip : public QFrame {
  Q_OBJECT

 public:
  // The band along the right edge that the pages leave to the tabs.
  static constexpr int kTabBandTwips = 360;

  explicit TabStrip(QWidget* parent = nullptr);

  QTabBar* tabs() const { return tabs_; }

  // A tab marked as holding something new that its page has not shown yet:
  // a dot before its caption, its caption in the mark's colour and a tip.
  void SetMarked(int index, bool marked);
  bool Marked(int index) const;
  static constexpr const char* kNewPageTip = "新しい一覧ページがあります。タブを開くと表示します。";

 signals:
  // A tab was clicked or chosen with the keyboard: its 0-based position.
  void TabChosen(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The panel and the tabs along the right edge, for the strip's size.
  void Place();

  QFrame* panel_;
  QTabBar* tabs_;
};

}  // namespace velmora
