#pragma once
// The folder picker on QFileDialog's folder mode (Qt's own dialog), modal to
// the owner window, opening on the folder shown (the home folder when that
// is gone). The address of a folder on a share may be typed into its name
// box.
#include <QPointer>
#include <QWidget>

#include "platform/folder_picker.h"

namespace velmora {

class QtFolderPicker : public FolderPicker {
 public:
  explicit QtFolderPicker(QWidget* owner = nullptr) : owner_(owner) {}
  // The window the dialogs are modal to, once it exists.
  void SetOwner(QWidget* owner) { owner_ = owner; }
  std::string BrowseFolder(const std::string& start_folder) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace velmora
