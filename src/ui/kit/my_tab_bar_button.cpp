#include "ui/kit/my_tab_bar_button.h"

#include "ui/kit/asset_pictures.h"
#include "ui/kit/painters.h"
#include "ui/kit/text_styles.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

MyTabBarButton::MyTabBarButton(int tabIndex, const QString &imagePath, QWidget *parent)
    : KitButton(parent), _tabIndex(tabIndex) {
  _picture.set(imagePath, QSizeF(kPictureSide, kPictureSide), devicePixelRatioF());
  setFaceColor(std::nullopt);
  setFrameSpacing(kFrameSpacing);
  setKeepsFocusOnKey(true);
  setChoice(false);
  setSunkenWhenChecked(true);
  setMinimumSize(kMinimumSize);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
}

void MyTabBarButton::setCaption(const QString &caption) {
  if (_caption == caption) return;
  _caption = caption;
  setAccessibleName(caption);
  updateGeometry();
  update();
}

QSize MyTabBarButton::sizeHint() const {
  const QFontMetricsF metrics(tabButStyle().font);
  const int content = kPictureSide + kPictureGap + int(std::ceil(metrics.horizontalAdvance(_caption)));
  return {qMax(kMinimumSize.width(), content + 2 * kPictureGap), kHeight};
}

void MyTabBarButton::paintContent(QPainter &painter) {
  if (isChecked()) paintChessBoard(painter, size());

  // The content: picture, gap, caption, centred as one row.
  const TextStyle style = tabButStyle();
  const QFontMetricsF metrics(style.font);
  const qreal room = qMax<qreal>(0, width() - kPictureSide - kPictureGap);
  const qreal advance = metrics.horizontalAdvance(_caption);
  const qreal textWidth = qMin(advance, room);
  const qreal left = (width() - kPictureSide - kPictureGap - textWidth) / 2;
  const QRectF pictureArea(left, (height() - kPictureSide) / 2.0, kPictureSide, kPictureSide);
  _picture.draw(painter, pictureArea);
  painter.setFont(style.font);
  painter.setPen(style.color);
  const QRectF textArea(left + kPictureSide + kPictureGap, 0, textWidth, height());
  // Cut only what does not fit: the eliding measure rounds differently from the advance.
  const QString shown = advance <= room ? _caption : metrics.elidedText(_caption, Qt::ElideRight, room);
  painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip, shown);
}
