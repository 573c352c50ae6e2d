#include "ui/kit/my_setting.h"

#include "ui/kit/styled_text.h"
#include "ui/kit/asset_pictures.h"
#include "ui/kit/painters.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"

#include <QFontMetrics>
#include <QPainter>

MySetting::MySetting(const QString &label, bool isChecked, std::function<void()> onTap, QWidget *parent)
    : KitButton(parent) {
  setBevel(false);
  setPressedLook(false);
  setFrameSpacing(kFrameSpacing);
  setKeepsFocusOnKey(true);
  setChoice(isChecked);
  setFont(settingLabelStyle().font);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _radio = assetPixmap(kRadioPicture);
  _radioActive = assetPixmap(kRadioActivePicture);
  setLabel(label);
  if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

void MySetting::setLabel(const QString &label) {
  if (_label == label && accessibleName() == label) return;
  _label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

QRect MySetting::stripRect() const {
  const int left = kHorizontalPadding + kRadioWidth + kRadioGap;
  return QRect(left, kVerticalPadding, qMax(0, width() - left - kHorizontalPadding), kStripHeight);
}

QSize MySetting::sizeHint() const {
  const int text = QFontMetrics(font()).horizontalAdvance(_label);
  return {2 * kHorizontalPadding + kRadioWidth + kRadioGap + 2 * kLabelIndent + text,
          2 * kVerticalPadding + kStripHeight};
}

QSize MySetting::minimumSizeHint() const { return {0, 2 * kVerticalPadding + kStripHeight}; }

void MySetting::paintContent(QPainter &painter) {
  const QRect strip = stripRect();
  // The radio picture is 14 wide and keeps its proportions, centred on the strip.
  const QPixmap &radio = isChecked() ? _radioActive : _radio;
  drawPictureFitted(painter, QRectF(kHorizontalPadding, strip.top(), kRadioWidth, strip.height()), radio);

  const TextStyle style = settingLabelStyle();
  painter.setFont(style.font);
  painter.setPen(style.color);
  const QRect textArea = strip.adjusted(kLabelIndent, 0, 0, 0);
  const QString shown = QFontMetrics(style.font).elidedText(_label, Qt::ElideRight, textArea.width());
  painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, shown);
}
