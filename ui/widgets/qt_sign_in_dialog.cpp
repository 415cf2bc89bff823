/*
 * Asks for a share's password from whichever thread calls, showing the dialog on the application's
 * thread.
 */
#include "ui/widgets/qt_sign_in_dialog.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QThread>

namespace velmora {

std::optional<std::string> QtSignInDialog::AskPassword(const std::string& share,
                                                       const std::string& user) {
  // Stays unset on cancel; an accepted empty password is an empty string instead.
  std::optional<std::string> answer;
  auto ask = [&] {
    QInputDialog dialog(owner_);
    dialog.setObjectName(QStringLiteral("SignInDialog"));
    dialog.setWindowTitle(QString::fromUtf8(kSignInCaption));
    // Both names go into one arg() call, so a share name holding "%2" is not itself filled in.
    dialog.setLabelText(QStringLiteral("%1 にサインインします。\n%2 のパスワード:")
                            .arg(QString::fromStdString(share), QString::fromStdString(user)));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("サインイン"));
    dialog.setCancelButtonText(QStringLiteral("キャンセル"));
    if (dialog.exec() == QDialog::Accepted) answer = dialog.textValue().toStdString();
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return std::nullopt;
  // A blocking queued call to the current thread would deadlock, so ask() runs directly there.
  // Elsewhere the caller waits, which keeps the captured locals alive.
  if (QThread::currentThread() == app->thread())
    ask();
  else
    QMetaObject::invokeMethod(app, ask, Qt::BlockingQueuedConnection);
  return answer;
}

}  // namespace velmora
