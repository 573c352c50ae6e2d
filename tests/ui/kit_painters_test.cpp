#include "ui/kit/painters.h"

#include "support/qt_print.h"
#include "support/save_png.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

// Surfaces are larger than the painted rectangle by this much on every side, so that lines
// reaching beyond the rectangle's edges show.
constexpr int kMargin = 2;
const QColor kGround(0x12, 0x34, 0x56);

// One line of a painter's table as the pixels it covers, in the rectangle's own coordinates
// (pixel (x, y) is the square from (x, y) to (x + 1, y + 1)); first and last pixels inclusive.
struct Block {
  QColor color;
  int x0, x1, y0, y1;
};

QImage paintOnGround(QSize size, const std::function<void(QPainter &)> &paint) {
  QImage image(size + QSize(2 * kMargin, 2 * kMargin), QImage::Format_ARGB32);
  image.fill(kGround);
  QPainter painter(&image);
  painter.translate(kMargin, kMargin);
  paint(painter);
  return image;
}

QImage expectedImage(QSize size, const std::vector<Block> &blocks) {
  QImage image(size + QSize(2 * kMargin, 2 * kMargin), QImage::Format_ARGB32);
  image.fill(kGround);
  for (const Block &block : blocks) {
    for (int y = block.y0; y <= block.y1; ++y) {
      for (int x = block.x0; x <= block.x1; ++x) image.setPixelColor(x + kMargin, y + kMargin, block.color);
    }
  }
  return image;
}

// Compares every pixel and names the first few that differ, in the rectangle's coordinates.
void expectSamePixels(const QImage &actual, const QImage &expected) {
  ASSERT_EQ(actual.size(), expected.size());
  int differences = 0;
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      const QColor a = actual.pixelColor(x, y);
      const QColor e = expected.pixelColor(x, y);
      if (a != e && ++differences <= 8) {
        ADD_FAILURE() << "pixel (" << x - kMargin << ", " << y - kMargin << ") is " << a.name().toStdString()
                      << ", expected " << e.name().toStdString();
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

const QColor white(0xFF, 0xFF, 0xFF);
const QColor lightGrey(0xB1, 0xB1, 0xB1);
const QColor darkGrey(0x7E, 0x7E, 0x7E);
const QColor black(0x00, 0x00, 0x00);

TEST(KitPainters, RaisedBevelOf40By40CoversItsTableLinesAndReachesOneUnitBeyondTheEdges) {
  const QSize size(40, 40);
  const QImage actual = paintOnGround(size, [&](QPainter &painter) { paintBorder(painter, size); });
  savePng(actual, QStringLiteral("kit_painter_raised_40"));
  // Each table line of width 2 covers one pixel row (or column) on either side of its path.
  expectSamePixels(actual, expectedImage(size, {
                                                   {white, -1, 39, -1, 0},     // (-1, 0) to (W, 0)
                                                   {lightGrey, 0, 39, 1, 2},   // (0, 2) to (W, 2)
                                                   {white, -1, 0, 0, 39},      // (0, 0) to (0, H)
                                                   {lightGrey, 1, 2, 1, 39},   // (2, 1) to (2, H)
                                                   {darkGrey, 1, 39, 37, 38},  // (1, H-2) to (W, H-2)
                                                   {black, -1, 39, 39, 40},    // (-1, H) to (W, H)
                                                   {darkGrey, 37, 38, 1, 37},  // (W-2, 1) to (W-2, H-2)
                                                   {black, 39, 40, -1, 40},    // (W, -1) to (W, H+1)
                                               }));
  // The outer lines one unit beyond the edges: white above and left, black below and right.
  EXPECT_EQ(actual.pixelColor(kMargin + 20, kMargin - 1), white);
  EXPECT_EQ(actual.pixelColor(kMargin - 1, kMargin + 20), white);
  EXPECT_EQ(actual.pixelColor(kMargin + 20, kMargin + 40), black);
  EXPECT_EQ(actual.pixelColor(kMargin + 40, kMargin + 20), black);
}

TEST(KitPainters, SunkenBevelOf40By40CoversItsTableLines) {
  const QSize size(40, 40);
  const QImage actual = paintOnGround(size, [&](QPainter &painter) { paintBorderPressed(painter, size); });
  savePng(actual, QStringLiteral("kit_painter_sunken_40"));
  expectSamePixels(actual, expectedImage(size, {
                                                   {black, -1, 40, -1, 0},      // (-1, 0) to (W+1, 0)
                                                   {darkGrey, 0, 39, 1, 2},     // (0, 2) to (W, 2)
                                                   {black, -1, 0, 0, 40},       // (0, 0) to (0, H+1)
                                                   {darkGrey, 1, 2, 1, 39},     // (2, 1) to (2, H)
                                                   {lightGrey, 3, 39, 37, 38},  // (3, H-2) to (W, H-2)
                                                   {white, 1, 39, 39, 40},      // (1, H) to (W, H)
                                                   {lightGrey, 37, 38, 3, 37},  // (W-2, 3) to (W-2, H-2)
                                                   {white, 39, 40, 1, 40},      // (W, 1) to (W, H+1)
                                               }));
}

TEST(KitPainters, BevelScalesWithTheDevicePixelRatio) {
  // At twice the density every unit is two pixels. Down the column of unit x = 3: ground above the
  // outer white line (unit rows -1 and 0), the inner grey line (rows 1 and 2), then the inside.
  const QSize size(10, 10);
  QImage image((size + QSize(2 * kMargin, 2 * kMargin)) * 2, QImage::Format_ARGB32);
  image.setDevicePixelRatio(2);
  image.fill(kGround);
  {
    QPainter painter(&image);
    painter.translate(kMargin, kMargin);
    paintBorder(painter, size);
  }
  const int column = (kMargin + 3) * 2;
  const std::vector<QColor> expected = {kGround,   kGround,   white,     white,     white,   white,
                                        lightGrey, lightGrey, lightGrey, lightGrey, kGround, kGround};
  for (int row = 0; row < static_cast<int>(expected.size()); ++row) {
    EXPECT_EQ(image.pixelColor(column, row), expected[row]) << "device row " << row;
  }
}

// The pixels a dotted frame covers: each 1-unit line lies on the pixels just inside the frame's
// rectangle (h, h)-(W-h, H-h), each 2-unit dash on two pixels.
std::set<std::pair<int, int>> dottedPixels(int w, int hgt, int spacing) {
  std::set<std::pair<int, int>> pixels;
  const int h = spacing / 2;
  for (int x = h; x < w - h; x += 5) {
    for (int d = 0; d < 2; ++d) {
      pixels.insert({x + d, h});
      pixels.insert({x + d, hgt - h - 1});
    }
  }
  for (int y = h; y < hgt - h; y += 5) {
    for (int d = 0; d < 2; ++d) {
      pixels.insert({h, y + d});
      pixels.insert({w - h - 1, y + d});
    }
  }
  return pixels;
}

std::set<std::pair<int, int>> blackPixels(const QImage &image) {
  std::set<std::pair<int, int>> pixels;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) == black) pixels.insert({x - kMargin, y - kMargin});
    }
  }
  return pixels;
}

TEST(KitPainters, DottedFrameOf40By40WithSpacing10HasDashesAt5To30FiveUnitsInside) {
  const QSize size(40, 40);
  const QImage actual = paintOnGround(size, [&](QPainter &painter) { paintDottedBorder(painter, size, 10); });
  savePng(actual, QStringLiteral("kit_painter_dotted_40"));
  std::set<std::pair<int, int>> expected;
  for (int start : {5, 10, 15, 20, 25, 30}) {
    for (int d = 0; d < 2; ++d) {
      expected.insert({start + d, 5});   // top
      expected.insert({start + d, 34});  // bottom: 5 clear pixels (35-39) below it
      expected.insert({5, start + d});   // left
      expected.insert({34, start + d});  // right
    }
  }
  EXPECT_EQ(blackPixels(actual), expected);
  EXPECT_EQ(actual.pixelColor(kMargin + 7, kMargin + 5), kGround) << "a 3-unit gap follows each dash";
}

TEST(KitPainters, DottedFramesOfOtherSizesAndSpacings) {
  struct Case {
    int width, height, spacing;
  };
  // Spacing 0 runs along the outermost pixels; 32 wide with spacing 6 has a last dash that passes
  // the corner (x = 28 covers 28 and 29 while the right edge is column 28).
  for (const Case &c : {Case{28, 28, 6}, Case{12, 9, 0}, Case{32, 20, 6}, Case{334, 40, 12}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " spacing " << c.spacing);
    const QSize size(c.width, c.height);
    const QImage actual = paintOnGround(size, [&](QPainter &painter) { paintDottedBorder(painter, size, c.spacing); });
    EXPECT_EQ(blackPixels(actual), dottedPixels(c.width, c.height, c.spacing));
  }
  const QSize size(32, 20);
  const QImage passing = paintOnGround(size, [&](QPainter &painter) { paintDottedBorder(painter, size, 6); });
  EXPECT_EQ(passing.pixelColor(kMargin + 29, kMargin + 3), black);
}

TEST(KitPainters, ChessBoardStartsWhiteAndAlternatesSquaresOfTwo) {
  const QSize size(7, 5);  // odd sizes: the last row and column of squares are cut by the edge
  const QColor grey(0xC3, 0xC3, 0xC3);
  const QImage actual = paintOnGround(size, [&](QPainter &painter) {
    painter.setClipRect(QRect(QPoint(0, 0), size));
    paintChessBoard(painter, size);
  });
  savePng(actual, QStringLiteral("kit_painter_chessboard"));
  // The first squares, by hand.
  EXPECT_EQ(actual.pixelColor(kMargin + 0, kMargin + 0), white);
  EXPECT_EQ(actual.pixelColor(kMargin + 1, kMargin + 1), white);
  EXPECT_EQ(actual.pixelColor(kMargin + 2, kMargin + 0), grey);
  EXPECT_EQ(actual.pixelColor(kMargin + 3, kMargin + 1), grey);
  EXPECT_EQ(actual.pixelColor(kMargin + 0, kMargin + 2), grey);
  EXPECT_EQ(actual.pixelColor(kMargin + 2, kMargin + 2), white);
  // Every pixel: row i = y / 2, column j = x / 2, white when i + j is even.
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      EXPECT_EQ(actual.pixelColor(x + kMargin, y + kMargin), ((x / 2 + y / 2) % 2 == 0) ? white : grey)
          << x << "," << y;
    }
  }
  EXPECT_EQ(actual.pixelColor(kMargin + 7, kMargin), kGround);
}

}  // namespace
