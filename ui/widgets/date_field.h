#pragma once
// The day window's date fields FromDays and toDay: date editors with a
// calendar pop-up (yyyy/MM/dd). Two things differ from a bare QDateEdit at
// the designed size: the font is made as small as needed for the whole date
// to show within the field's width, and a click into the date selects the
// part it lands on (year, month or day), so that digits typed next replace
// that part, as after a double-click or Tab, instead of being refused by a
// part that is already full.
#include <QDateEdit>

namespace velmora {

class DateField : public QDateEdit {
  Q_OBJECT

 public:
  explicit DateField(QWidget* parent = nullptr);

  // The width the widest date ("2888/08/28" in the field's digits) takes,
  // and the width the field has for its text.
  int WidestDateWidth() const;
  int TextRoom() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitFont();
};

}  // namespace velmora
