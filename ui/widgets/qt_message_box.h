#pragma once
// Message boxes on QMessageBox: modal to the owner window, caption
// "Velmora", one OK button.
#include <QPointer>
#include <QWidget>

#include "platform/message_box.h"

namespace velmora {

inline constexpr const char* kMessageCaption = "Velmora";

class QtMessageBox : public MessageBox {
 public:
  explicit QtMessageBox(QWidget* owner = nullptr) : owner_(owner) {}
  // The window the dialogs are modal to, once it exists.
  void SetOwner(QWidget* owner) { owner_ = owner; }
  void Show(const std::string& text) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace velmora
