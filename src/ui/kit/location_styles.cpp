/*
 * Builds each text style of the location picker from a font family, size, weight and colour
 * through makeTextStyle. The tags style uses the body text colour at 60 percent opacity.
 */
#include "ui/kit/location_styles.h"

#include "ui/kit/palette.h"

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
