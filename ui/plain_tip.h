#pragma once
// A tooltip that shows a text as it stands. Qt takes a tip that looks like
// markup for rich text: a name holding "<b>" would show bold, and one holding
// <img src="/dev/zero"> would load that "image" until memory runs out. The
// text is escaped and kept on one line, blanks and all.
#include <QString>

namespace velmora {

inline QString PlainTip(const QString& text) {
  if (text.isEmpty()) return text;
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

}  // namespace velmora
