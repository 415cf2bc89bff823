/*
 * Builds the bottom bar at fixed positions given in twips; it connects no signals, and its widgets
 * are public members reached from outside. The constructor makes two single buttons, fills the
 * command buttons from a table, then lays the count and the Cancel button over them. Creation
 * order matters, since later children lie above earlier siblings.
 */
#include "ui/widgets/toolbar.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/twips.h"

namespace velmora {
namespace {

// icon may be null, which leaves the button without a picture; place is already in pixels.
QPushButton* MakePictureButton(QWidget* parent, const QString& name, const char* icon,
                               const QRect& place) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  button->setGeometry(place);
  if (icon != nullptr) {
    button->setIcon(LoadIcon(icon));
    button->setIconSize(QSize(32, 32));
  }
  QPalette palette = button->palette();
  palette.setColor(QPalette::Button, Qt::white);
  button->setPalette(palette);
  // A click leaves the keyboard focus where it was; the Tab key still reaches the button.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

struct ToolButtonRow {
  int left, top;
  bool visible;
  const char* tooltip;
  const char* caption;
  const char* icon;
};

// A row's index becomes the zToolButton index and the number in the object name, while its
// position is free: row 4 starts at 1560 twips (pixel 104), left of row 0 at 2400 (pixel 160).
constexpr ToolButtonRow kToolButtons[8] = {
    {2400, 0, true, "エクセルへ出力（含むサブフォルダ）", "", "sheet_tree"},
    {3000, 0, true, "エクセルへ出力（サブフォルダなし）", "", "sheet_folder"},
    {3840, 0, true, "HTMLへ出力（含むサブフォルダ）", "", "html_tree"},
    {4440, 0, true, "HTMLへ出力（サブフォルダなし）", "", "html_folder"},
    {1560, 0, true, "テキスト出力（含むサブフォルダ）", "", "text_tree"},
    {6600, 120, false, "リストへ出力（含むサブフォルダ）", "エクセル出力", nullptr},
    {6480, 120, false, "リストへ出力（含むサブフォルダ）", "コピー", nullptr},
    {6360, 0, false, "リストへ出力（含むサブフォルダ）", "", nullptr},
};

}  // namespace

Toolbar::Toolbar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Toolbar1"));
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Raised);

  Command4 =
      MakePictureButton(this, QStringLiteral("Command4"), "about", TwipRect(120, 0, 615, 615));
  Command2 =
      MakePictureButton(this, QStringLiteral("Command2"), "help", TwipRect(720, 0, 615, 615));
  Command4->setToolTip(QString::fromUtf8(kAboutTip));
  Command2->setToolTip(QString::fromUtf8(kHelpTip));
  for (int i = 0; i < 8; ++i) {
    const ToolButtonRow& row = kToolButtons[i];
    QPushButton* button = MakePictureButton(this, QStringLiteral("zToolButton(%1)").arg(i),
                                            row.icon, TwipRect(row.left, row.top, 600, 600));
    button->setToolTip(QString::fromUtf8(row.tooltip));
    button->setText(QString::fromUtf8(row.caption));
    // An explicit hide survives the showing of the toolbar, so rows with visible false stay
    // hidden.
    button->setVisible(row.visible);
    zToolButton[i] = button;
  }

  // The row from 240 to 4695 twips: the count on its left, the Cancel
  // button on the rest. Together they lie across the command buttons.
  Progress = new QLabel(this);
  Progress->setObjectName(QStringLiteral("Progress"));
  Progress->setGeometry(TwipRect(240, 120, 2880, 375));
  Progress->setFrameShape(QFrame::StyledPanel);
  Progress->setFrameShadow(QFrame::Sunken);
  Progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Without a filled background the buttons beneath would show through the count.
  Progress->setAutoFillBackground(true);
  Progress->setIndent(4);
  Progress->hide();

  Command3 = new QPushButton(QStringLiteral("キャンセル"), this);
  Command3->setObjectName(QStringLiteral("Command3"));
  // Starts where the count ends: 240 + 2880 = 3120 twips, pixel 208.
  Command3->setGeometry(TwipRect(3120, 120, 1575, 375));
  Command3->hide();

  Command8 = new QPushButton(QStringLiteral("Command8"), this);
  Command8->setObjectName(QStringLiteral("Command8"));
  Command8->setGeometry(TwipRect(6600, 0, 255, 495));
  Command8->hide();
}

}  // namespace velmora
