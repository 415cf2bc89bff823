#include "ui/qt_message_box.h"

#include <QMessageBox>

namespace velmora {

void QtMessageBox::Show(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kMessageCaption), QString::fromUtf8(text),
                  QMessageBox::Ok, owner_);
  box.setObjectName(QStringLiteral("VelmoraMessage"));
  // Names in the text are shown as they stand, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace velmora
