#pragma once
// The folder picker on QFileDialog's folder mode (Qt's own dialog), modal to
// the owner window, starting in the home folder.
#include <QPointer>
#include <QWidget>

#include "platform/folder_picker.h"

namespace velmora {

class QtFolderPicker : public FolderPicker {
 public:
  explicit QtFolderPicker(QWidget* owner) : owner_(owner) {}
  std::string BrowseFolder() override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace velmora
