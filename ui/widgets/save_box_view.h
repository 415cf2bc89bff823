#pragma once
// The file list of Qt's own save box, in the window's language and with
// columns that fit. Qt's file model writes sizes and dates in the system's
// locale, which is English under LANG=C.UTF-8 ("21 Dec 2025", "12 bytes"),
// and the box opens with columns too narrow for Japanese type names
// ("HT…ント"). FitSaveBox puts a model between the box and its file model
// that writes sizes and dates in the window's locale (Japanese), widens the
// box, lets the name column take the free width and sizes the other columns
// to what they show once a folder is read.
class QFileDialog;

namespace velmora {

void FitSaveBox(QFileDialog& box);

}  // namespace velmora
