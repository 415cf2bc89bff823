#pragma once
// Toolbar1, docked along the bottom of the window: the About button Command4,
// the help button Command2, the command buttons zToolButton(0) to (7) (5 to 7
// hidden for good), the Cancel button Command3 (shown only while a command
// frame is open, lying across the row of buttons) with the walk's count
// Progress beside it, and the hidden Command8.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <array>

namespace velmora {

class Toolbar : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kHeightTwips = 615;
  static constexpr const char* kAboutTip = "バージョン情報";
  static constexpr const char* kHelpTip = "ヘルプ（F1）";

  explicit Toolbar(QWidget* parent = nullptr);

  QPushButton* Command4;
  QPushButton* Command2;
  std::array<QPushButton*, 8> zToolButton;
  QPushButton* Command3;
  QLabel* Progress;  // shown with Command3: how far the walk got
  QPushButton* Command8;
};

}  // namespace velmora
