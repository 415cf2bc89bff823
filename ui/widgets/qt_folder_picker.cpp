#include "ui/widgets/qt_folder_picker.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include "platform/smb/share_address.h"

namespace velmora {
namespace {

// Qt's dialog, which also takes the address of a folder on a share typed
// into its name box (it would otherwise look for it in the local folder).
class AddressFolderDialog : public QFileDialog {
 public:
  explicit AddressFolderDialog(QWidget* owner) : QFileDialog(owner) {}
  // After the options are set (they remake the dialog's widgets).
  void TakeAddresses() {
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (name == nullptr || buttons == nullptr) return;
    // Qt's dialog disables its button for a name that is no local folder;
    // an address on a share may be taken all the same.
    auto allow = [name, buttons] {
      if (!IsShareAddress(name->text().toStdString())) return;
      for (QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) button->setEnabled(true);
    };
    connect(name, &QLineEdit::textChanged, this, allow);
    allow();
  }
  std::string typed_address;

 protected:
  void accept() override {
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ShareAddress address;
    if (name != nullptr && IsShareAddress(name->text().toStdString()) &&
        ParseShareAddress(name->text().toStdString(), address)) {
      typed_address = ShownAddress(address);
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
};

}  // namespace

std::string QtFolderPicker::BrowseFolder(const std::string& start_folder) {
  AddressFolderDialog dialog(owner_);
  dialog.setObjectName(QStringLiteral("FolderPicker"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  QDir start(QFile::decodeName(start_folder.c_str()));
  bool on_share = IsShareAddress(start_folder);
  dialog.setDirectory(!on_share && !start_folder.empty() && start.exists() ? start : QDir::home());
  dialog.TakeAddresses();
  if (on_share) {
    // The share's folder stays one Enter away.
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      name->setText(QString::fromStdString(start_folder));
  }
  if (dialog.exec() != QDialog::Accepted) return "";
  if (!dialog.typed_address.empty()) return dialog.typed_address;
  QStringList folders = dialog.selectedFiles();
  if (folders.isEmpty() || folders.first().isEmpty()) return "";
  return QFile::encodeName(QDir::cleanPath(folders.first())).toStdString();
}

}  // namespace velmora
