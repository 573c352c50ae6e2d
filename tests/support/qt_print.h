#pragma once

#include <QColor>
#include <QString>

#include <ostream>

// Lets test failures show a colour as #rrggbb (or #aarrggbb when not opaque) instead of its bytes.
inline void PrintTo(const QColor &color, std::ostream *out) {
  *out << color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb).toStdString();
}

// And a text as its characters.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
