#include "ui/kit/refresh_symbol.h"

#include "ui/kit/palette.h"

#include <QPainter>

namespace {
// The upper arrow runs clockwise along the top and points down on the right; the lower one runs
// along the bottom and points up on the left.
constexpr const char *kRows[RefreshSymbol::kGrid] = {
    "....####....",  //
    "..##....##..",  //
    ".#........#.",  //
    ".#.......###",  //
    "#.........#.",  //
    "............",  //
    "............",  //
    ".#.........#",  //
    "###.......#.",  //
    ".#........#.",  //
    "..##....##..",  //
    "....####....",  //
};
}  // namespace

RefreshSymbol::RefreshSymbol(QWidget *parent) : QWidget(parent) { setFixedSize(kSide, kSide); }

const char *const *RefreshSymbol::rows() { return kRows; }

void RefreshSymbol::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const qreal cell = qreal(kSide) / kGrid;
  for (int row = 0; row < kGrid; ++row)
    for (int column = 0; column < kGrid; ++column)
      if (kRows[row][column] == '#') painter.fillRect(QRectF(column * cell, row * cell, cell, cell), Palette::black);
}
