#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// A text style: the font (family by name, size in logical pixels, weight) and the colour.
struct TextStyle {
  QFont font;
  QColor color;
  // Line height as a multiple of the font size; 0 keeps the font's own line spacing.
  qreal lineHeight = 0;

  // The line spacing in logical pixels this style asks for.
  qreal lineSpacing() const;
};

// The two font families the program ships (registered once at start-up).
inline const QString kKelmoFamily = QStringLiteral("kelmo");
inline const QString kRobotoMonoFamily = QStringLiteral("robotoMono");

// A style in one of the program's families; `weight` on the CSS scale (300 light, 400 normal, 700 bold).
TextStyle makeTextStyle(const QString &family, int pixelSize, int weight, const QColor &color);

// The named styles shared by several screens.
TextStyle kelmoVPNStyle();     // the window's title
TextStyle tabButStyle();       // tab buttons
TextStyle withoutKeysStyle();  // the no-keys panel
TextStyle usualWStyle();       // body text on dark ground
TextStyle usualBStyle();       // body text on the face colour
TextStyle dialogTitleStyle();  // dialog title bars
