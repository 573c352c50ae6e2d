#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

// A picture drawn as a text grid: one character per pixel, the characters named by a palette.
//
// Source file:
//   # comment
//   out settings.webp [SCALE]   one line per file to write; SCALE defaults to the `scale` line
//   scale 4                     each grid cell becomes SCALE × SCALE pixels
//   color a #12AB34             a colour of this picture only (may override the shared palette)
//   over ../../app_icon.ico 20 20   the grid is drawn over this picture (a path from the source's
//                               folder), its top left cell at column 20, row 20; the result has the
//                               picture's size (a badge on an icon)
//   pixels                      the grid follows, one line per row, all rows equally long
//   ....KKKK....
struct PixelArt {
  struct Output {
    QString file;
    int scale = 1;
  };
  QList<Output> outputs;
  QImage grid;  // one pixel per cell
};

using Palette = QHash<QChar, QColor>;

// Reads the shared palette: lines "X #RRGGBB" or "X none" (transparent); '#' starts a comment line.
bool readPalette(const QString &path, Palette &palette, QString &error);

// Reads one source against the shared palette; on failure returns false and sets `error` (with the
// file and line).
bool readPixelArt(const QString &path, const Palette &shared, PixelArt &art, QString &error);

// The grid scaled up without smoothing.
QImage scaled(const QImage &grid, int scale);
