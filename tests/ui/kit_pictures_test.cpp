// What the picture controls show: their pictures, the globe placeholder and the spinner when a
// picture cannot be read, the busy MyButton, and the QR code read back by a real decoder.
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/palette.h"

#include "support/qr_decode.h"
#include "support/qt_print.h"
#include "support/save_png.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

const QColor kRed(0xFF, 0x00, 0x00);

int countPixels(const QImage &image, const QColor &color, const QRect &area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += image.pixelColor(x, y) == color;
  }
  return count;
}

// Text is smoothed: count the pixels that are clearly dark (the spinner's blue is not) rather than
// exactly black.
int countDark(const QImage &image, const QRect &area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor color = image.pixelColor(x, y);
      count += std::max({color.red(), color.green(), color.blue()}) < 96;
    }
  }
  return count;
}

class KitPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(kRed);
    redPicture = folder.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(redPicture));
    window.resize(200, 100);
    new QHBoxLayout(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  template <typename Control>
  Control *place(std::unique_ptr<Control> control) {
    Control *placed = control.release();
    placed->setParent(&window);
    window.layout()->addWidget(placed);
    placed->show();
    return placed;
  }

  QTemporaryDir folder;
  QString redPicture;
  QWidget window;
};

TEST_F(KitPictures, MyButtonCShowsItsPictureOrTheGlobeOrASpinner) {
  struct Case {
    const char *name;
    QString path;  // "red" stands for a readable picture
    bool isFlag;
    MyButtonC::Content content;
    // A pixel near the corner (4, 4), outside the flag inset, and one at (8, 8), inside it; an
    // invalid `inside` is a pixel of the globe picture, which is neither the face nor the spinner.
    QColor corner;
    QColor inside;
  };
  const QColor teal = Palette::globePlaceholder;
  const QColor face = Palette::face;
  const Case cases[] = {
      {"flag without a picture", QString(), true, MyButtonC::Content::placeholder, face, teal},
      {"flag whose picture is missing", QStringLiteral("assets/flags/zz_missing.webp"), true,
       MyButtonC::Content::placeholder, face, teal},
      // Only the caller says what a picture is: a round flag's path alone does not make a flag.
      {"round flag, not marked as a flag", QStringLiteral("assets/flags_circle/zz_missing.webp"), false,
       MyButtonC::Content::spinner, face, face},
      {"missing picture", QStringLiteral("assets/zz_missing.webp"), false, MyButtonC::Content::spinner, face, face},
      {"no picture, not a flag", QString(), false, MyButtonC::Content::spinner, face, face},
      {"flag picture", QStringLiteral("red"), true, MyButtonC::Content::picture, face, kRed},
      {"picture", QStringLiteral("red"), false, MyButtonC::Content::picture, kRed, kRed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = c.path == QLatin1String("red") ? redPicture : c.path;
    auto *button = place(std::make_unique<MyButtonC>(path, c.isFlag, QStringLiteral("Location")));
    EXPECT_EQ(button->content(), c.content);
    EXPECT_EQ(button->spinner().isRunning(), c.content == MyButtonC::Content::spinner);
    const QImage shot = button->grab().toImage();
    EXPECT_EQ(shot.pixelColor(4, 4), c.corner);
    if (c.inside.isValid()) {
      EXPECT_EQ(shot.pixelColor(8, 8), c.inside);
    } else {
      EXPECT_NE(shot.pixelColor(8, 8), face);
      EXPECT_NE(shot.pixelColor(8, 8), Palette::spinner);
    }
    if (c.content == MyButtonC::Content::spinner) {
      // The arc, 3 units from the edges and 3 thick: its fully covered pixels are the spinner's blue.
      EXPECT_GT(countPixels(shot, Palette::spinner, QRect(3, 3, 22, 22)), 20);
      EXPECT_EQ(countPixels(shot, Palette::spinner, QRect(10, 10, 8, 8)), 0) << "the arc's middle is empty";
    } else {
      EXPECT_EQ(countPixels(shot, Palette::spinner, shot.rect()), 0);
    }
    savePng(*button, QStringLiteral("kit_button_c_") +
                         QString::fromLatin1(c.name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                                                             QStringLiteral("_")));
    // The spinner turns only while it is on screen.
    button->hide();
    EXPECT_FALSE(button->spinner().isRunning());
    delete button;
  }
}

TEST_F(KitPictures, BusyMyButtonShowsOnlyTheSpinner) {
  auto *leading = new QLabel(QStringLiteral("L"));
  auto *button = place(std::make_unique<MyButton>(QStringLiteral("Connect"), Palette::face));
  button->setLeading(leading);
  EXPECT_TRUE(leading->isVisible());
  const QImage idle = button->grab().toImage();
  EXPECT_GT(countDark(idle, QRect(8, 8, button->width() - 16, 24)), 10) << "the caption";
  savePng(*button, QStringLiteral("kit_my_button_idle"));
  // The picture and the caption are one row with no gap: the caption's ink follows the picture.
  const int after = leading->geometry().right() + 1;
  int firstInk = -1;
  for (int x = after; x < idle.width() && firstInk < 0; ++x)
    if (countDark(idle, QRect(x, 8, 1, 24)) > 0) firstInk = x;
  ASSERT_GE(firstInk, after);
  EXPECT_LE(firstInk - after, 3);

  button->setLoading(true);
  EXPECT_FALSE(leading->isVisible());
  EXPECT_TRUE(button->spinner().isRunning());
  const QImage busy = button->grab().toImage();
  savePng(*button, QStringLiteral("kit_my_button_loading"));
  const QRect spinner((button->width() - 24) / 2, 8, 24, 24);
  EXPECT_GT(countPixels(busy, Palette::spinner, spinner), 20);
  // Nothing else inside the bevel and the frame's room: no caption.
  EXPECT_EQ(countDark(busy, QRect(3, 3, button->width() - 6, 34)), 0);
  EXPECT_EQ(countPixels(busy, Palette::spinner, busy.rect()), countPixels(busy, Palette::spinner, spinner));

  button->setLoading(false);
  EXPECT_FALSE(button->spinner().isRunning());
  EXPECT_TRUE(leading->isVisible());
}

TEST_F(KitPictures, QrButtonShowsTheSmallestLowLevelCodeOfKelmoInsideItsQuietZone) {
  auto *button = place(std::make_unique<MyButtonB>(MyButtonB::Face::qrSymbol(), QStringLiteral("QR code")));
  ASSERT_TRUE(button->qrCode().has_value());
  EXPECT_EQ(button->qrCode()->version(), 1);
  EXPECT_EQ(button->qrCode()->size(), 21);
  EXPECT_EQ(button->size(), QSize(40, 40));

  // At 1x the 21 modules share 20 pixels; drawn four times as dense every module is whole.
  constexpr int kScale = 4;
  QImage shot(button->size() * kScale, QImage::Format_ARGB32);
  shot.setDevicePixelRatio(kScale);
  shot.fill(Qt::transparent);
  button->render(&shot);
  savePng(shot, QStringLiteral("kit_button_b_qr_x4"));
  EXPECT_EQ(decodeQrCodes(shot), QStringList{QStringLiteral("kelmo")});
  // The quiet zone: from inside the bevel (3 units) to 10 units from the edges, only the face.
  const QRect code(10 * kScale, 10 * kScale, 20 * kScale, 20 * kScale);
  const QRect inner(3 * kScale, 3 * kScale, 34 * kScale, 34 * kScale);
  const int dark = countPixels(shot, Palette::black, shot.rect());
  EXPECT_GT(dark, 0);
  EXPECT_EQ(countPixels(shot, Palette::black, inner), countPixels(shot, Palette::black, code));
  EXPECT_EQ(countPixels(shot, Palette::face, inner),
            inner.width() * inner.height() - countPixels(shot, Palette::black, code));

  // A larger button reads at its own density too.
  auto *large = place(std::make_unique<MyButtonB>(MyButtonB::Face::qrSymbol(), QStringLiteral("QR code"), 100));
  EXPECT_EQ(large->size(), QSize(100, 100));
  EXPECT_EQ(decodeQrCodes(large->grab().toImage()), QStringList{QStringLiteral("kelmo")});
  savePng(*large, QStringLiteral("kit_button_b_qr_100"));
}

TEST_F(KitPictures, MyButtonBDrawsAnyOtherPictureEdgeToEdge) {
  auto *button = place(std::make_unique<MyButtonB>(redPicture, QStringLiteral("Add key")));
  EXPECT_FALSE(button->qrCode().has_value());
  const QImage shot = button->grab().toImage();
  // Under the bevel's 3 units the picture reaches the edges.
  EXPECT_EQ(countPixels(shot, kRed, QRect(3, 3, 34, 34)), 34 * 34);
  savePng(*button, QStringLiteral("kit_button_b_picture"));
  // A picture that cannot be read leaves the bare face.
  button->setFace(QStringLiteral("assets/zz_missing.webp"));
  const QImage bare = button->grab().toImage();
  EXPECT_EQ(countPixels(bare, Palette::face, QRect(3, 3, 34, 34)), 34 * 34);
}

}  // namespace
