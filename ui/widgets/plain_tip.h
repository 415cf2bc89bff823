#pragma once
// A tooltip that shows a text as it stands. Qt takes a tip that looks like
// markup for rich text: a name holding "<b>" would show bold, and one holding
// <img src="/dev/zero"> would load that "image" until memory runs out. The
// text is escaped and kept on one line, blanks and all.
//
// Names are shown as they read: a directional control (U+202A..U+202E,
// U+2066..U+2069), which would make "photo<RLO>gpj.exe" read as
// "photoexe.jpg", is shown as its mark "[U+202E]" (MarkDirectionControls).
#include <QString>
#include <string>

namespace velmora {

inline QString MarkDirectionControls(const QString& text) {
  QString out;
  qsizetype run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char16_t c = text[i].unicode();
    if (!((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))) continue;
    if (out.isEmpty()) out.reserve(text.size() + 8);
    out += QStringView(text).mid(run, i - run);
    out += QStringLiteral("[U+%1]").arg(unsigned(c), 4, 16, QLatin1Char('0')).toUpper();
    run = i + 1;
  }
  if (run == 0) return text;
  out += QStringView(text).mid(run);
  return out;
}

// A name (UTF-8 bytes) as a list shows it.
inline QString ShownName(const std::string& name) {
  return MarkDirectionControls(QString::fromUtf8(name));
}

inline QString PlainTip(const QString& text) {
  if (text.isEmpty()) return text;
  return QStringLiteral("<p style='white-space:pre'>") +
         MarkDirectionControls(text).toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace velmora
