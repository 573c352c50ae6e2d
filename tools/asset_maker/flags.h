#pragma once

#include <QSize>
#include <QString>

// Renders the flags of the location table from SVG flag sets.
//
// Table (tab- or space-separated, '#' starts a comment line):
//   FILE  SOURCE  [rect-only]
// FILE is the picture's name without suffix, as the program looks it up ("UnitedKingdom");
// SOURCE is a country code, looked up through the patterns ("%l" lower case, "%u" upper case),
// or "@name.svg", a drawing of our own beside the table. "rect-only" skips the circular picture.
struct FlagJob {
  QString table;
  QString rectPattern;    // e.g. ".../3x2/%u.svg"
  QString circlePattern;  // e.g. ".../flags/%l.svg"
  QString rectOut;        // folder of the rectangular pictures
  QString circleOut;      // folder of the circular pictures
  QSize rectSize;         // pixels
  int circleSize = 0;     // pixels
  int quality = 90;       // WebP quality
};

// Writes every picture of the table; returns an error text, empty on success.
QString renderFlags(const FlagJob &job);
