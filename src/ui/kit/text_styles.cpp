#include "ui/kit/text_styles.h"

#include "ui/kit/palette.h"

#include <QFontMetricsF>

qreal TextStyle::lineSpacing() const {
  if (lineHeight > 0) return lineHeight * font.pixelSize();
  return QFontMetricsF(font).lineSpacing();
}

TextStyle makeTextStyle(const QString &family, int pixelSize, int weight, const QColor &color) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setUnderline(false);
  font.setStrikeOut(false);
  font.setOverline(false);
  return TextStyle{font, color};
}

TextStyle kelmoVPNStyle() { return makeTextStyle(kKelmoFamily, 20, 400, Palette::white); }

TextStyle tabButStyle() { return makeTextStyle(kKelmoFamily, 18, 700, Palette::black); }

TextStyle withoutKeysStyle() {
  TextStyle style = makeTextStyle(kRobotoMonoFamily, 14, 400, Palette::black);
  style.font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  style.lineHeight = 1.1;
  return style;
}

TextStyle usualWStyle() { return makeTextStyle(kRobotoMonoFamily, 16, 400, Palette::white); }

TextStyle usualBStyle() { return makeTextStyle(kKelmoFamily, 14, 400, Palette::black); }

TextStyle dialogTitleStyle() { return makeTextStyle(kKelmoFamily, 16, 400, Palette::white); }
