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

// Every text style of the interface, by what it is for.
TextStyle kelmoVPNStyle();     // the window's title
TextStyle tabButStyle();       // tab buttons
TextStyle withoutKeysStyle();  // the no-keys panel
TextStyle usualWStyle();       // body text on dark ground
TextStyle usualBStyle();       // body text on the face colour
TextStyle dialogTitleStyle();  // dialog title bars
TextStyle dialogTextStyle();   // a dialog's message
TextStyle pageTitleStyle();    // the title of a page on the face colour
TextStyle veilTextStyle();     // the text over a blocking veil
TextStyle buttonCaptionStyle();  // MyButton's caption
TextStyle labelCaptionStyle();   // MyLabel's caption
TextStyle pasteCaptionStyle();   // the paste button's caption
TextStyle settingLabelStyle();   // a settings row's label
TextStyle fieldTextStyle();      // what the user types in a framed field
TextStyle keyTitleStyle();       // a key card's title
TextStyle cardTextStyle();       // a key card's status and masking lines
TextStyle versionStyle();        // the version in the bottom bar
TextStyle logTextStyle();        // log lines on the diagnostics page
// The location picker's.
TextStyle searchHintStyle();     // "search..." in the empty search field
TextStyle searchTextStyle();     // what the user types there
TextStyle locationTitleStyle();  // a location's title
TextStyle locationTagsStyle();   // a location's tags line
TextStyle autoMarkStyle();       // "(auto)" on the automatic row
TextStyle pingTextStyle();       // a measured ping
TextStyle sortCaptionStyle();    // the sort buttons
