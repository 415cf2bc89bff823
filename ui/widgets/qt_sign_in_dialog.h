#pragma once
// The sign-in question for a share on Qt's input dialog (the password
// hidden as it is typed), modal to the owner window. Asked from another
// thread (a reader of the walk), it is shown on the window's thread while
// the asking thread waits.
#include <QPointer>
#include <QWidget>

#include "platform/sign_in_dialog.h"

namespace velmora {

inline constexpr const char* kSignInCaption = "共有フォルダにサインイン";

class QtSignInDialog : public SignInDialog {
 public:
  explicit QtSignInDialog(QWidget* owner = nullptr) : owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }
  std::optional<std::string> AskPassword(const std::string& share,
                                         const std::string& user) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace velmora
