/*
 * Draws the location picker's pictures with QPainter, each fitted into the largest square centred
 * in the given box. The signal bars come from a 24-unit view box scaled to that square; a silent
 * entry gets the same bars in grey with a cross; the magnifying glass comes from a 10 × 10 pixel
 * grid. Each painting function saves and restores the painter, so pen, brush and render hints set
 * here do not reach the caller.
 */
#include "ui/kit/location_pictures.h"

#include "ui/kit/palette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace {

// The bars in a 24 × 24 view box: left edge and top; all stand on the same line.
struct Bar {
  qreal x, top;
};
constexpr std::array<Bar, 4> kBars{{{0.60, 13.64}, {6.80, 11.02}, {12.99, 7.66}, {19.19, 2.94}}};
constexpr qreal kViewBox = 24;
constexpr qreal kBarWidth = 4.21;
constexpr qreal kBarBottom = 21.06;
constexpr qreal kBarRadius = 0.47;

// Example: a 40 × 30 box at (0,0) gives a 30 × 30 square at (5,0).
QRectF squareIn(const QRectF &box) {
  const qreal side = std::min(box.width(), box.height());
  QRectF square(0, 0, side, side);
  square.moveCenter(box.center());
  return square;
}

}  // namespace

void paintPingBars(QPainter &painter, const QRectF &box, int activeBars, const QColor &active, const QColor &inactive) {
  const QRectF square = squareIn(box);
  // Example: a 48-unit square gives scale 2, so the last bar starts at x 38.38 and is 36.24 high.
  const qreal scale = square.width() / kViewBox;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  for (int k = 0; k < int(kBars.size()); ++k) {
    const Bar &bar = kBars[k];
    const QRectF rect(square.left() + bar.x * scale, square.top() + bar.top * scale, kBarWidth * scale,
                      (kBarBottom - bar.top) * scale);
    // Bars whose index is below activeBars take the active colour, so 0 or less greys them all and
    // 4 or more fills them all.
    painter.setBrush(k < activeBars ? active : inactive);
    painter.drawRoundedRect(rect, kBarRadius * scale, kBarRadius * scale);
  }
  painter.restore();
}

void paintNoAnswerBars(QPainter &painter, const QRectF &box) {
  paintPingBars(painter, box, 0, Palette::pingBarInactive, Palette::pingBarInactive);
  const QRectF square = squareIn(box);
  const qreal scale = square.width() / kViewBox;
  // The cross sits over the tall bars, cut out of them by a band of the panel's face.
  const QRectF cross(square.left() + 12 * scale, square.top() + 12 * scale, 11 * scale, 11 * scale);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The halo is stroked first and the grey line on top; drawn the other way round, the wide band
  // would cover the line.
  QPen halo(Palette::face, 5 * scale, Qt::SolidLine, Qt::SquareCap);
  QPen line(Palette::pingBarInactive, 2.2 * scale, Qt::SolidLine, Qt::SquareCap);
  for (const QPen &pen : {halo, line}) {
    painter.setPen(pen);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
  }
  painter.restore();
}

void paintMagnifyingGlass(QPainter &painter, const QRectF &box, const QColor &color) {
  // A ring of 7 × 7 pixels with a three-pixel handle towards the lower right, on a 10 × 10 grid.
  static constexpr std::array<const char *, 10> kArt{{
      "..###.....",
      ".#...#....",
      "#.....#...",
      "#.....#...",
      "#.....#...",
      ".#...#....",
      "..####....",
      "......##..",
      ".......##.",
      "........##",
  }};
  const QRectF square = squareIn(box);
  // Example: a 30-unit square makes each grid pixel 3 units.
  const qreal pixel = square.width() / 10;
  painter.save();
  // Antialiasing is off so the grid pixels keep hard edges.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int row = 0; row < 10; ++row)
    for (int column = 0; column < 10; ++column)
      if (kArt[row][column] == '#')
        painter.fillRect(QRectF(square.left() + column * pixel, square.top() + row * pixel, pixel, pixel), color);
  painter.restore();
}
