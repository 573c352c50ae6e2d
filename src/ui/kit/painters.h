#pragma once

#include "ui/kit/palette.h"

#include <QColor>
#include <QSizeF>

#include <array>

class QPainter;

// The kit's painters. Each draws into the rectangle (0, 0)–(W, H) of the painter's current
// coordinates, without antialiasing, and leaves the painter's state as it found it.

// The raised bevel of a button face. Its outer white and black lines reach one unit beyond the
// rectangle: paint into a larger surface to see them, a widget clips them.
void paintBorder(QPainter &painter, QSizeF size, qreal lineWidth = 2.0);
// The sunken bevel of a pressed button.
void paintBorderPressed(QPainter &painter, QSizeF size, qreal lineWidth = 2.0);
// The focus frame: black 2-unit dashes every 5 units, `spacing` / 2 inside the edges.
void paintDottedBorder(QPainter &painter, QSizeF size, qreal spacing);
// The checkerboard of a selected tab: squares of `squareSize`, colors[0] in the top-left corner.
void paintChessBoard(QPainter &painter, QSizeF size, qreal squareSize = 2.0,
                     const std::array<QColor, 2> &colors = {Palette::chessLight, Palette::chessDark});
