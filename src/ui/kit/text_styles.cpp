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

TextStyle dialogTextStyle() { return makeTextStyle(kRobotoMonoFamily, 14, 400, Palette::black); }

TextStyle pageTitleStyle() { return makeTextStyle(kKelmoFamily, 20, 400, Palette::black); }

TextStyle veilTextStyle() { return makeTextStyle(kRobotoMonoFamily, 20, 400, Palette::white); }

TextStyle buttonCaptionStyle() { return makeTextStyle(kKelmoFamily, 14, 300, Palette::black); }

TextStyle labelCaptionStyle() { return makeTextStyle(kRobotoMonoFamily, 14, 400, Palette::white); }

TextStyle pasteCaptionStyle() { return makeTextStyle(kKelmoFamily, 14, 400, Palette::black); }

TextStyle settingLabelStyle() { return makeTextStyle(kKelmoFamily, 16, 400, Palette::black); }

TextStyle fieldTextStyle() { return makeTextStyle(kRobotoMonoFamily, 16, 400, Palette::black); }

TextStyle keyTitleStyle() { return makeTextStyle(kKelmoFamily, 16, 400, Palette::white); }

TextStyle cardTextStyle() { return makeTextStyle(kRobotoMonoFamily, 16, 400, Palette::black); }

TextStyle versionStyle() { return makeTextStyle(kKelmoFamily, 16, 400, Palette::versionLabel); }

TextStyle logTextStyle() { return makeTextStyle(kRobotoMonoFamily, 10, 400, Palette::black); }

TextStyle searchHintStyle() { return makeTextStyle(kKelmoFamily, 16, 100, Palette::hintText); }

TextStyle searchTextStyle() { return makeTextStyle(kKelmoFamily, 16, 400, Palette::black); }

TextStyle locationTitleStyle() { return makeTextStyle(kKelmoFamily, 14, 400, Palette::black); }

TextStyle locationTagsStyle() {
  QColor color = Palette::bodyText;
  color.setAlphaF(0.6f);
  return makeTextStyle(kKelmoFamily, 12, 400, color);
}

TextStyle autoMarkStyle() { return makeTextStyle(kKelmoFamily, 16, 700, Palette::black); }

TextStyle pingTextStyle() { return makeTextStyle(kRobotoMonoFamily, 14, 700, Palette::pingMeasured); }

TextStyle sortCaptionStyle() { return makeTextStyle(kKelmoFamily, 14, 400, Palette::black); }
