// MyButton's width follows the window's: 0.85 of it, between 313 and 390, unless it is full-width.
#include "ui/kit/my_button.h"
#include "ui/kit/palette.h"

#include "support/save_png.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

namespace {

TEST(KitMyButtonSize, WidthFollowsTheWindow) {
  struct Case {
    int windowWidth;
    bool fullWidth;
    int expected;
  };
  const Case cases[] = {
      {393, false, 334},                    // 0.85 × 393 = 334.05
      {300, false, 313},                    // clamped up
      {500, false, 390},                    // clamped down
      {420, false, 357}, {393, true, 393},  // the whole width of its place
      {500, true, 500},
  };
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  // With no margins a full-width button equals the window's width, 393 for 393.
  layout->setContentsMargins(0, 0, 0, 0);
  // A caption far wider than the button, so the width comes from the button's rule rather than its
  // text.
  auto *button = new MyButton(QStringLiteral("A caption far too long to fit in the width of the button at all, "
                                             "so it is cut short with an ellipsis"),
                              Palette::face, &window);
  layout->addWidget(button, 0, Qt::AlignHCenter);
  window.resize(393, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.windowWidth << (c.fullWidth ? " full width" : ""));
    button->setFullWidth(c.fullWidth);
    // Centring keeps the layout from stretching the button; without it a full-width button fills
    // the row.
    layout->setAlignment(button, c.fullWidth ? Qt::Alignment() : Qt::AlignHCenter);
    window.resize(c.windowWidth, 100);
    // The new width arrives through layout events, so the check waits up to 2 s and prints the
    // width it saw on failure; 0.85 × 420 = 357.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->width() == c.expected; }, 2000)) << button->width();
    // The height stays 40 at every width.
    EXPECT_EQ(button->height(), 40);
  }
  savePng(window, QStringLiteral("kit_my_button_full_width_elided"));
}

}  // namespace
