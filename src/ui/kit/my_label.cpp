#include "ui/kit/my_label.h"

#include "ui/kit/asset_pictures.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

TextStyle captionStyle() { return makeTextStyle(kRobotoMonoFamily, 14, 400, Palette::white); }

}  // namespace

MyLabel::MyLabel(const QString &imagePath, const QString &caption, QWidget *parent)
    : KitButton(parent),
      _imagePath(imagePath),
      _caption(caption),
      _picture(assetPixmap(imagePath)),
      _anchor(assetPixmap(kAnchorPicture)) {
  setFaceColor(std::nullopt);
  setBevel(false);
  setPressedLook(false);
  setFrameSpacing(kFrameSpacing);
  setFrameUnderContent(true);
  setKeepsFocusOnKey(true);
  setFont(captionStyle().font);
  setAccessibleName(caption);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MyLabel::setCaption(const QString &caption) {
  if (_caption == caption) return;
  _caption = caption;
  setAccessibleName(caption);
  updateGeometry();
  update();
}

QSize MyLabel::captionSize() const {
  return QFontMetrics(font()).boundingRect(QRect(), Qt::AlignHCenter, _caption).size();
}

QSize MyLabel::sizeHint() const {
  const QSize text = captionSize();
  return {2 * kMargin + std::max(kPictureSide, text.width()), 2 * kMargin + kPictureSide + kCaptionGap + text.height()};
}

void MyLabel::paintContent(QPainter &painter) {
  const QSize text = captionSize();
  const int columnHeight = kPictureSide + kCaptionGap + text.height();
  const int top = (height() - columnHeight) / 2;
  const QRectF picture((width() - kPictureSide) / 2, top, kPictureSide, kPictureSide);
  drawPictureFitted(painter, picture, _picture);
  if (!_anchor.isNull()) {
    QSizeF anchor = _anchor.deviceIndependentSize();
    anchor.scale(kAnchorWidth, anchor.height() * kAnchorWidth / anchor.width(), Qt::IgnoreAspectRatio);
    drawPictureFitted(painter, QRectF(QPointF(picture.left(), picture.bottom() - anchor.height()), anchor), _anchor);
  }
  painter.setFont(font());
  painter.setPen(captionStyle().color);
  painter.drawText(QRect(0, top + kPictureSide + kCaptionGap, width(), text.height()), Qt::AlignHCenter, _caption);
}
