#include "ui/widgets/qt_message_box.h"

#include <QMessageBox>

#include "platform/utf8.h"

namespace velmora {

void QtMessageBox::Show(const std::string& text) {
  // A directional control in a name is shown as its mark, so the name
  // reads as it is.
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kMessageCaption),
                  QString::fromStdString(MarkDirectionControls(text)), QMessageBox::Ok, owner_);
  box.setObjectName(QStringLiteral("VelmoraMessage"));
  // Names in the text are shown as they stand, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace velmora
