/*
 * Each resize runs a search over font sizes, measuring the widest possible date in each against
 * the inner line edit's text width. Clicks land on that line edit and not on the date field
 * itself, so the constructor installs an event filter there, and the filter selects the part under
 * the cursor.
 */
#include "ui/widgets/date_field.h"

#include <QLineEdit>
#include <QMouseEvent>

namespace velmora {
namespace {

constexpr int kLargestPixels = 12;
constexpr int kSmallestPixels = 8;
// QLineEdit keeps this much room on each side of its text.
constexpr int kLineEditMargin = 2;

int WidestDate(const QFontMetrics& metrics) {
  int digit = 0;
  for (char c = '0'; c <= '9'; ++c)
    digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
  // Every digit is given the width of the widest one, so the result holds for any date: with
  // digits of 7 pixels and slashes of 4, 8 * 7 + 2 * 4 + 1 = 65.
  return 8 * digit + 2 * metrics.horizontalAdvance(QLatin1Char('/')) + 1;
}

}  // namespace

DateField::DateField(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  lineEdit()->installEventFilter(this);
}

int DateField::WidestDateWidth() const { return WidestDate(lineEdit()->fontMetrics()); }

int DateField::TextRoom() const { return lineEdit()->contentsRect().width() - 2 * kLineEditMargin; }

void DateField::resizeEvent(QResizeEvent* event) {
  QDateEdit::resizeEvent(event);
  FitFont();
}

void DateField::FitFont() {
  QFont font = this->font();
  int pixels = kLargestPixels;
  // Sizes 12 down to 9 are measured; when none of them fits, the loop ends at 8, which is taken
  // without measuring.
  for (; pixels > kSmallestPixels; --pixels) {
    font.setPixelSize(pixels);
    if (WidestDate(QFontMetrics(font)) <= TextRoom()) break;
  }
  font.setPixelSize(pixels);
  if (lineEdit()->font() != font) lineEdit()->setFont(font);
}

bool DateField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // Qt handles the release first, since currentSection follows the cursor; a selection already
    // made, as by dragging, is kept.
    bool handled = QDateEdit::eventFilter(watched, event);
    // Once Qt has put the cursor where the click landed.
    if (!lineEdit()->hasSelectedText()) setSelectedSection(currentSection());
    return handled;
  }
  return QDateEdit::eventFilter(watched, event);
}

}  // namespace velmora
