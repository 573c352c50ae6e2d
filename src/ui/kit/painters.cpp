#include "ui/kit/painters.h"

#include <QPainter>

#include <cmath>

namespace {

// Keeps the caller's painter state and draws aliased, so that lines on whole units cover whole
// pixels at any integer device pixel ratio.
class AliasedScope {
 public:
  explicit AliasedScope(QPainter &painter) : _painter(painter) {
    _painter.save();
    _painter.setRenderHint(QPainter::Antialiasing, false);
    _painter.setPen(Qt::NoPen);
  }
  ~AliasedScope() { _painter.restore(); }
  AliasedScope(const AliasedScope &) = delete;
  AliasedScope &operator=(const AliasedScope &) = delete;

 private:
  QPainter &_painter;
};

// A horizontal or vertical line with flat caps: exactly the rectangle that reaches `width` / 2 to
// either side of the path and ends at its end points. Filled as a rectangle rather than stroked, so
// that which pixels it covers does not depend on the rasteriser's rules for pens.
void flatLine(QPainter &painter, QPointF from, QPointF to, qreal width, const QColor &color) {
  const qreal half = width / 2;
  QRectF band;
  if (from.y() == to.y()) {
    band = QRectF(QPointF(std::min(from.x(), to.x()), from.y() - half),
                  QPointF(std::max(from.x(), to.x()), from.y() + half));
  } else {
    band = QRectF(QPointF(from.x() - half, std::min(from.y(), to.y())),
                  QPointF(from.x() + half, std::max(from.y(), to.y())));
  }
  painter.fillRect(band, color);
}

}  // namespace

void paintBorder(QPainter &painter, QSizeF size, qreal lineWidth) {
  AliasedScope scope(painter);
  const qreal w = size.width();
  const qreal h = size.height();
  flatLine(painter, {-1, 0}, {w, 0}, lineWidth, Palette::bevelLightOuter);
  flatLine(painter, {0, 2}, {w, 2}, lineWidth, Palette::bevelLightInner);
  flatLine(painter, {0, 0}, {0, h}, lineWidth, Palette::bevelLightOuter);
  flatLine(painter, {2, 1}, {2, h}, lineWidth, Palette::bevelLightInner);
  flatLine(painter, {1, h - 2}, {w, h - 2}, lineWidth, Palette::bevelDarkInner);
  flatLine(painter, {-1, h}, {w, h}, lineWidth, Palette::bevelDarkOuter);
  flatLine(painter, {w - 2, 1}, {w - 2, h - 2}, lineWidth, Palette::bevelDarkInner);
  flatLine(painter, {w, -1}, {w, h + 1}, lineWidth, Palette::bevelDarkOuter);
}

void paintBorderPressed(QPainter &painter, QSizeF size, qreal lineWidth) {
  AliasedScope scope(painter);
  const qreal w = size.width();
  const qreal h = size.height();
  flatLine(painter, {-1, 0}, {w + 1, 0}, lineWidth, Palette::bevelDarkOuter);
  flatLine(painter, {0, 2}, {w, 2}, lineWidth, Palette::bevelDarkInner);
  flatLine(painter, {0, 0}, {0, h + 1}, lineWidth, Palette::bevelDarkOuter);
  flatLine(painter, {2, 1}, {2, h}, lineWidth, Palette::bevelDarkInner);
  flatLine(painter, {3, h - 2}, {w, h - 2}, lineWidth, Palette::bevelLightInner);
  flatLine(painter, {1, h}, {w, h}, lineWidth, Palette::bevelLightOuter);
  flatLine(painter, {w - 2, 3}, {w - 2, h - 2}, lineWidth, Palette::bevelLightInner);
  flatLine(painter, {w, 1}, {w, h + 1}, lineWidth, Palette::bevelLightOuter);
}

void paintDottedBorder(QPainter &painter, QSizeF size, qreal spacing) {
  AliasedScope scope(painter);
  constexpr qreal kDash = 2;
  constexpr qreal kStep = 5;
  constexpr qreal kWidth = 1;
  const qreal h = spacing / 2;
  const qreal x1 = size.width() - h;
  const qreal y1 = size.height() - h;
  // A 1-unit line on a whole coordinate lies half on each of two pixel rows; an aliased painter
  // must pick one. Each edge's line is moved half its width inwards, so it covers the pixels just
  // inside the frame's rectangle (h, h)–(x1, y1): the frame is as far from every edge (h whole
  // pixels clear on each side), and the frame of spacing 0 lies on the control's outermost pixels
  // instead of half outside them, where a widget would clip it away.
  const qreal in = kWidth / 2;
  for (qreal x = h; x < x1; x += kStep) {
    flatLine(painter, {x, h + in}, {x + kDash, h + in}, kWidth, Palette::focusFrame);
    flatLine(painter, {x, y1 - in}, {x + kDash, y1 - in}, kWidth, Palette::focusFrame);
  }
  for (qreal y = h; y < y1; y += kStep) {
    flatLine(painter, {h + in, y}, {h + in, y + kDash}, kWidth, Palette::focusFrame);
    flatLine(painter, {x1 - in, y}, {x1 - in, y + kDash}, kWidth, Palette::focusFrame);
  }
}

void paintChessBoard(QPainter &painter, QSizeF size, qreal squareSize, const std::array<QColor, 2> &colors) {
  AliasedScope scope(painter);
  const int rows = static_cast<int>(std::ceil(size.height() / squareSize));
  const int columns = static_cast<int>(std::ceil(size.width() / squareSize));
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      painter.fillRect(QRectF(j * squareSize, i * squareSize, squareSize, squareSize), colors[(i + j) % 2]);
    }
  }
}
