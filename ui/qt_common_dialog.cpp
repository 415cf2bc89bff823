/*
 * Asks for a name to save under in Qt's own file dialog, with the given choices as its filters,
 * and returns the path as bytes in the file system's encoding, or nullopt when the user cancels.
 */
#include "ui/qt_common_dialog.h"

#include <QFile>
#include <QFileDialog>

namespace velmora {

QStringList NameFilters(const std::vector<DialogChoice>& choices) {
  QStringList filters;
  for (const DialogChoice& choice : choices) {
    QStringList patterns;
    for (const std::string& pattern : choice.patterns) patterns << QString::fromUtf8(pattern);
    // Label "ALL" with pattern "*.*" becomes "ALL (*.*)": Qt reads the patterns from the brackets,
    // separated by blanks.
    filters << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(choice.label),
                                             patterns.join(QLatin1Char(' ')));
  }
  return filters;
}

std::optional<std::string> QtCommonDialog::AskSaveName(const std::vector<DialogChoice>& choices,
                                                       const std::string& initial_name) {
  QFileDialog dialog(owner_);
  dialog.setObjectName(QStringLiteral("CommonDialog1"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The dialog accepts an existing file without asking, so the returned name may belong to a file
  // already there.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters = NameFilters(choices);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
  }
  if (!initial_name.empty()) dialog.selectFile(QFile::decodeName(initial_name.c_str()));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
  return QFile::encodeName(files.first()).toStdString();
}

}  // namespace velmora
