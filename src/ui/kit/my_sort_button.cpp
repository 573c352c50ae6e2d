#include "ui/kit/my_sort_button.h"

#include "ui/kit/text_styles.h"
#include "ui/kit/palette.h"

#include <QPainter>

MySortButton::MySortButton(const QString &caption, bool isChecked, QWidget *parent) : KitButton(parent) {
  setBevel(false);
  setPressedLook(false);
  setFrameSpacing(kFrameSpacing);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setChoice(isChecked);
  setCaption(caption);
}

void MySortButton::setCaption(const QString &caption) {
  setText(caption);
  setAccessibleName(caption);
  update();
}

QSize MySortButton::sizeHint() const { return {100, kHeight}; }

void MySortButton::paintContent(QPainter &painter) {
  const QRectF area(rect());
  painter.fillRect(area, Palette::black);
  const QRectF face = area.adjusted(kBorder, kBorder, -kBorder, -kBorder);
  painter.fillRect(face, isChecked() ? Palette::highlightedFace : Palette::face);
  painter.fillRect(QRectF(face.right() - kShade, face.top(), kShade, face.height()), Palette::bevelDarkInner);
  painter.fillRect(QRectF(face.left(), face.bottom() - kShade, face.width(), kShade), Palette::bevelDarkInner);
  const TextStyle style = sortCaptionStyle();
  painter.setFont(style.font);
  painter.setPen(style.color);
  painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, text());
}
