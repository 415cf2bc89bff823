/*
 * Builds a small modal dialog of fixed size entirely in its constructor: the widgets are placed by
 * hand from twip measures, and the texts that depend on the product constants are filled in last.
 * Each widget has the dialog as its parent, so Qt deletes it with the dialog. Showing the box is
 * left to the caller.
 */
#include "ui/widgets/about_box.h"

#include "ui/version.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/twips.h"

namespace velmora {

QString VersionLine(int major, int minor, int revision) {
  // Each arg call fills the lowest marker still left, so 1, 2, 3 ends in 1.2.3.
  return QStringLiteral("ﾊﾞｰｼﾞｮﾝ %1.%2.%3").arg(major).arg(minor).arg(revision);
}

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmAbout"));
  setModal(true);
  setFixedSize(TwipSize(5730, 1260));

  picIcon = new QLabel(this);
  picIcon->setObjectName(QStringLiteral("picIcon"));
  picIcon->setPixmap(LoadPixmap("velmora", 32));
  // Only the corner is converted from twips; the 32 matches the size given to LoadPixmap.
  picIcon->setGeometry(Twips(240), Twips(240), 32, 32);

  lblTitle = new QLabel(this);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  lblTitle->setGeometry(TwipRect(1320, 120, 3525, 240));
  QPalette black = lblTitle->palette();
  black.setColor(QPalette::WindowText, Qt::black);
  lblTitle->setPalette(black);

  lblVersion = new QLabel(this);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  lblVersion->setGeometry(TwipRect(3000, 480, 1365, 225));

  Label1 = new QLabel(QStringLiteral("ファイル一覧ツール"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(TwipRect(1080, 840, 1815, 255));

  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setGeometry(TwipRect(4200, 840, 1380, 345));
  cmdOK->setDefault(true);
  cmdOK->setAutoDefault(true);
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

  // The load steps.
  const QString title = QString::fromUtf8(kProductTitle);
  setWindowTitle(title + QStringLiteral("のﾊﾞｰｼﾞｮﾝ情報"));
  lblVersion->setText(VersionLine(kVersionMajor, kVersionMinor, kVersionRevision));
  lblTitle->setText(title);
}

}  // namespace velmora
