#include "ui/kit/text_styles.h"

#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(KitTextStyles, NamedStylesHaveTheirFamilySizeWeightAndColour) {
  struct Case {
    const char *name;
    std::function<TextStyle()> style;
    QString family;
    int pixelSize;
    int weight;
    QColor color;
    qreal lineHeight;
  };
  const QColor white(0xFF, 0xFF, 0xFF);
  const QColor black(0x00, 0x00, 0x00);
  const Case cases[] = {
      {"kelmoVPNStyle", kelmoVPNStyle, QStringLiteral("kelmo"), 20, 400, white, 0},
      {"tabButStyle", tabButStyle, QStringLiteral("kelmo"), 18, 700, black, 0},
      {"withoutKeysStyle", withoutKeysStyle, QStringLiteral("robotoMono"), 14, 400, black, 1.1},
      {"usualWStyle", usualWStyle, QStringLiteral("robotoMono"), 16, 400, white, 0},
      {"usualBStyle", usualBStyle, QStringLiteral("kelmo"), 14, 400, black, 0},
      {"dialogTitleStyle", dialogTitleStyle, QStringLiteral("kelmo"), 16, 400, white, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const TextStyle style = c.style();
    EXPECT_EQ(style.font.family(), c.family);
    EXPECT_EQ(style.font.pixelSize(), c.pixelSize);
    EXPECT_EQ(static_cast<int>(style.font.weight()), c.weight);
    EXPECT_EQ(style.color, c.color);
    EXPECT_DOUBLE_EQ(style.lineHeight, c.lineHeight);
    EXPECT_FALSE(style.font.underline());
    EXPECT_FALSE(style.font.strikeOut());
    EXPECT_FALSE(style.font.overline());
  }
  // Line height 1.1 of 14 pixels.
  EXPECT_DOUBLE_EQ(withoutKeysStyle().lineSpacing(), 1.1 * 14);
  EXPECT_EQ(withoutKeysStyle().font.letterSpacing(), 0);
}

}  // namespace
