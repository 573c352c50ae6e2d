/*
 * Checks the kit's small pictures by their pixels: the ping bars for each waiting frame and for no
 * answer, then the sort button's look in both states and how it takes clicks and keys. Each bar
 * picture is painted onto a 24-square image filled with the face colour, read at fixed points and
 * saved enlarged as a PNG.
 */
#include "ui/kit/location_pictures.h"
#include "ui/kit/my_sort_button.h"
#include "ui/kit/palette.h"

#include "support/save_png.h"
#include "support/ui_helpers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

namespace {

// The middle of bar `k` (0 to 3) of the four-bar picture drawn 24 wide at the origin, a little
// above the line the bars stand on.
QPoint barPoint(int k) {
  // Four bars six units apart across 24: bar k's middle is 3 + 6k, so bar 2 is read at x 15.
  const int middles[] = {3, 9, 15, 21};
  return {middles[k], 19};
}

QImage painted(const std::function<void(QPainter &)> &paint) {
  QImage image(24, 24, QImage::Format_ARGB32);
  // The face fill gives every unpainted pixel a known colour, so a read can tell bar paint from
  // background.
  image.fill(Palette::face);
  QPainter painter(&image);
  paint(painter);
  // Ending the painter finishes the drawing before the image is returned and read.
  painter.end();
  return image;
}

}  // namespace

TEST(LocationPictures, TheWaitingBarsLightUpToTheirFrame) {
  // Frame n lights the first n bars: frame 0 lights none, frame 2 lights bars 0 and 1, and frame 4
  // lights all four.
  for (int frame = 0; frame <= 4; ++frame) {
    SCOPED_TRACE(frame);
    const QImage image = painted([&](QPainter &painter) {
      paintPingBars(painter, QRectF(0, 0, 24, 24), frame, Palette::pingMeasured, Palette::pingBarInactive);
    });
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(image.pixelColor(barPoint(k)), k < frame ? Palette::pingMeasured : Palette::pingBarInactive) << k;
    savePng(image.scaled(96, 96), QStringLiteral("ping_bars_frame_%1").arg(frame));
  }
}

TEST(LocationPictures, TheSilentBarsAreGreyAndCrossedOut) {
  const QImage image = painted([](QPainter &painter) { paintNoAnswerBars(painter, QRectF(0, 0, 24, 24)); });
  EXPECT_EQ(image.pixelColor(barPoint(0)), Palette::pingBarInactive);
  // Where the two strokes of the cross meet.
  EXPECT_EQ(image.pixelColor(17, 17), Palette::pingBarInactive);
  // No bar carries the measured colour, whether or not the cross covers it.
  for (int k = 0; k < 4; ++k) EXPECT_NE(image.pixelColor(barPoint(k)), Palette::pingMeasured) << k;
  savePng(image.scaled(96, 96), QStringLiteral("ping_bars_no_answer"));
}

TEST(MySortButtonTest, FaceBorderShadeAndActivation) {
  for (const bool selected : {true, false}) {
    SCOPED_TRACE(selected);
    MySortButton button(QStringLiteral("by ping"), selected);
    button.resize(200, MySortButton::kHeight);
    const QImage image = button.grab().toImage();
    // The pixel at (1, 1) lies on the black border in both states; the one at (20, 10) lies inside
    // the face, whose colour follows the selection.
    EXPECT_EQ(image.pixelColor(1, 1), Palette::black);
    EXPECT_EQ(image.pixelColor(20, 10), selected ? Palette::highlightedFace : Palette::face);
    // The shade along the inner right and bottom edges.
    EXPECT_EQ(image.pixelColor(196, 20), Palette::bevelDarkInner);
    EXPECT_EQ(image.pixelColor(20, MySortButton::kHeight - 4), Palette::bevelDarkInner);
    savePng(button, selected ? QStringLiteral("sort_button_selected") : QStringLiteral("sort_button"));
  }

  QWidget window;
  auto *button = new MySortButton(QStringLiteral("alphabetically"), false, &window);
  button->resize(200, MySortButton::kHeight);
  // The button sits in a shown window that is waited on until exposed, so the click and the focus
  // reach it.
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QSignalSpy taps(button, &QAbstractButton::clicked);
  ui_test::click(button);
  EXPECT_EQ(taps.size(), 1);
  // A key runs the action, then the button gives the focus up.
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(taps.size(), 2);
  EXPECT_FALSE(button->hasFocus());
}
