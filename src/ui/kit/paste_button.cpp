#include "ui/kit/paste_button.h"

#include "ui/kit/asset_pictures.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
}  // namespace

PasteButton::PasteButton(QWidget *parent) : KitButton(parent), _picture(assetPixmap(kPicture)) {
  setFaceColor(Palette::face);
  setFrameSpacing(kFrameSpacing);
  setAccessibleName(kCaption);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PasteButton::sizeHint() const {
  const QFontMetricsF metrics(pasteCaptionStyle().font);
  return {2 * kPadding + kPictureSide + kGap + int(std::ceil(metrics.horizontalAdvance(kCaption))), kHeight};
}

void PasteButton::paintContent(QPainter &painter) {
  const TextStyle style = pasteCaptionStyle();
  const QFontMetricsF metrics(style.font);
  const qreal textWidth = metrics.horizontalAdvance(kCaption);
  const qreal left = (width() - kPictureSide - kGap - textWidth) / 2;
  drawPictureFitted(painter, QRectF(left, (height() - kPictureSide) / 2.0, kPictureSide, kPictureSide), _picture);
  painter.setFont(style.font);
  painter.setPen(style.color);
  painter.drawText(QRectF(left + kPictureSide + kGap, 0, textWidth + 1, height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip, kCaption);
}
