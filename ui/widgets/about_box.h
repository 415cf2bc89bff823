#pragma once
// frmAbout: the modal box with the program's title and version. A new box is
// made for every showing, so its texts are set afresh each time. OK, Enter
// and Esc close it.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>

namespace velmora {

// The version line: "ﾊﾞｰｼﾞｮﾝ " and major.minor.revision in decimal.
QString VersionLine(int major, int minor, int revision);

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);

  QLabel* picIcon;
  QLabel* lblTitle;
  QLabel* lblVersion;
  QLabel* Label1;
  QPushButton* cmdOK;
};

}  // namespace velmora
