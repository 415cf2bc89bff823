/*
 * Lets the user pick one folder in Qt's own dialog and returns its cleaned path, or "" when none
 * was picked.
 */
#include "ui/qt_folder_picker.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

namespace velmora {

std::string QtFolderPicker::BrowseFolder(const std::string& start_folder) {
  QFileDialog dialog(owner_);
  dialog.setObjectName(QStringLiteral("FolderPicker"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  QDir start(QFile::decodeName(start_folder.c_str()));
  // QDir takes an empty path for the working folder, which would pass exists(), so emptiness is
  // tested first to reach the home folder.
  dialog.setDirectory(!start_folder.empty() && start.exists() ? start : QDir::home());
  if (dialog.exec() != QDialog::Accepted) return "";
  QStringList folders = dialog.selectedFiles();
  if (folders.isEmpty() || folders.first().isEmpty()) return "";
  return QFile::encodeName(QDir::cleanPath(folders.first())).toStdString();
}

}  // namespace velmora
