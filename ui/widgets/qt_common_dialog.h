#pragma once
// The save dialog on QFileDialog (Qt's own dialog, so that it speaks the
// program's language everywhere): the choices of the filter text, the
// first one chosen, a question before an existing file is replaced, no
// added extension, the name field starting with the name returned last.
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "platform/common_dialog.h"

namespace velmora {

// The dialog's name filters for the choices: "HTML (*.htm *.html)".
QStringList NameFilters(const std::vector<DialogChoice>& choices);

class QtCommonDialog : public CommonDialog {
 public:
  explicit QtCommonDialog(QWidget* owner = nullptr) : owner_(owner) {}
  // The window the dialogs are modal to, once it exists.
  void SetOwner(QWidget* owner) { owner_ = owner; }

 protected:
  std::optional<SaveAnswer> AskSaveName(const std::vector<DialogChoice>& choices,
                                        const std::string& initial_name) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace velmora
