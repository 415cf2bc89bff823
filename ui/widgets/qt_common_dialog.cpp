/*
 * Asks for a name to save under and reports which filter was chosen. NameFilters turns the choices
 * into Qt filter strings in the same order, so an index into one is an index into the other.
 * AskSaveName relies on this to map the dialog's selected filter back to a choice.
 */
#include "ui/widgets/qt_common_dialog.h"

#include <QFile>
#include <QFileDialog>

#include "ui/widgets/save_box_view.h"

namespace velmora {

QStringList NameFilters(const std::vector<DialogChoice>& choices) {
  QStringList filters;
  for (const DialogChoice& choice : choices) {
    QStringList patterns;
    for (const std::string& pattern : choice.patterns) patterns << QString::fromUtf8(pattern);
    filters << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(choice.label),
                                             patterns.join(QLatin1Char(' ')));
  }
  return filters;
}

std::optional<SaveAnswer> QtCommonDialog::AskSaveName(const std::vector<DialogChoice>& choices,
                                                      const std::string& initial_name) {
  QFileDialog dialog(owner_);
  dialog.setObjectName(QStringLiteral("CommonDialog1"));
  // FitSaveBox looks up Qt's own child widgets, which a native dialog would not have, so this
  // comes before it.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The name offered is the one returned last, often a file just saved:
  // replacing an existing file is asked first.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters = NameFilters(choices);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
  }
  FitSaveBox(dialog);
  if (!initial_name.empty()) dialog.selectFile(QFile::decodeName(initial_name.c_str()));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
  // With the patterns hidden the dialog names the choice by its label.
  QString chosen = dialog.selectedNameFilter();
  // Stays 0, the first choice, when no filter matches or there are no choices.
  std::size_t choice = 0;
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (chosen == filters.at(static_cast<qsizetype>(i)) ||
        chosen == QString::fromUtf8(choices[i].label)) {
      choice = i;
      break;
    }
  // encodeName() reverses the decodeName() above, so the name goes back as the file system's
  // bytes.
  return SaveAnswer{QFile::encodeName(files.first()).toStdString(), choice};
}

}  // namespace velmora
