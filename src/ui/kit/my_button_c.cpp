/*
 * Implements the small picture button. setPicture loads the picture into the inset area and picks
 * what to show, and paintContent draws that choice. The spinner runs only while the choice is the
 * spinner and the button is visible; show, hide and setPicture each check this again.
 */
#include "ui/kit/my_button_c.h"

#include "ui/kit/asset_pictures.h"
#include "ui/kit/palette.h"
#include "ui/kit/world_flag_placeholder.h"

#include <QPainter>

MyButtonC::MyButtonC(const QString &imagePath, bool isFlag, const QString &accessibleName, QWidget *parent)
    : KitButton(parent), _spinner(this) {
  setFaceColor(Palette::face);
  setFrameSpacing(kFrameSpacing);
  setFixedSize(kSide, kSide);
  setAccessibleName(accessibleName);
  // Each spinner step repaints only the spinner area, rounded out to whole pixels.
  connect(&_spinner, &SpinnerAnimation::advanced, this, [this] { update(spinnerRect().toAlignedRect()); });
  setPicture(imagePath, isFlag);
}

void MyButtonC::setPicture(const QString &imagePath, bool isFlag) {
  _imagePath = imagePath;
  _isFlag = isFlag;
  _picture.set(imagePath, pictureArea().size(), devicePixelRatioF());
  // A readable picture always wins; otherwise a flag gets the globe placeholder and any other
  // button gets the spinner.
  if (!_picture.isNull()) {
    _content = Content::picture;
  } else if (isFlag) {
    _content = Content::placeholder;
  } else {
    _content = Content::spinner;
  }
  updateSpinner();
  update();
}

void MyButtonC::showEvent(QShowEvent *event) {
  KitButton::showEvent(event);
  updateSpinner();
}

void MyButtonC::hideEvent(QHideEvent *event) {
  KitButton::hideEvent(event);
  updateSpinner();
}

void MyButtonC::updateSpinner() { _spinner.setRunning(_content == Content::spinner && isVisible()); }

QRectF MyButtonC::pictureArea() const {
  // Example: flags sit 6 in from each edge of 28, which leaves a 16 × 16 area.
  const qreal inset = _isFlag ? kFlagInset : 0;
  return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

QRectF MyButtonC::spinnerRect() const {
  // 3 in from each edge gives a 22 × 22 spinner square on the 28-unit button.
  return QRectF(rect()).adjusted(kSpinnerInset, kSpinnerInset, -kSpinnerInset, -kSpinnerInset);
}

void MyButtonC::paintContent(QPainter &painter) {
  const QRectF area = pictureArea();
  switch (_content) {
    case Content::picture:
      _picture.draw(painter, area);
      break;
    case Content::placeholder:
      paintWorldFlagPlaceholder(painter, area, WorldFlagPlaceholder::kInset);
      break;
    case Content::spinner:
      paintSpinner(painter, spinnerRect(), _spinner.angle(), Palette::spinner, kSpinnerStroke);
      break;
  }
}
