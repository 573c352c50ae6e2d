#include "ui/kit/kit_button.h"

#include "ui/kit/accessibility.h"
#include "ui/kit/painters.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

KitButton::KitButton(QWidget *parent) : QAbstractButton(parent) {
  installKitAccessibility();
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Moves without a button held too: see mouseMoveEvent.
  setMouseTracking(true);
}

void KitButton::setFaceColor(std::optional<QColor> color) {
  if (_faceColor == color) return;
  _faceColor = color;
  update();
}

void KitButton::activate() {
  if (_acceptsTaps) click();
}

void KitButton::paintContent(QPainter &) {}

void KitButton::setFrameSpacing(qreal spacing) {
  _frameSpacing = spacing;
  update();
}

void KitButton::setBevel(bool bevel) {
  _bevel = bevel;
  update();
}

void KitButton::setPressedLook(bool pressedLook) {
  _pressedLook = pressedLook;
  update();
}

void KitButton::setFrameUnderContent(bool under) {
  _frameUnderContent = under;
  update();
}

void KitButton::setAcceptsTaps(bool accepts) {
  if (_acceptsTaps == accepts) return;
  _acceptsTaps = accepts;
  if (!accepts) {
    // A press under way when the control turns busy ends without a click.
    _pointerDown = false;
    _dragging = false;
    setDown(false);
  }
  update();
}

void KitButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QSizeF area = size();
  if (_faceColor) painter.fillRect(rect(), *_faceColor);
  const bool framed = hasFocus() && !(_sunkenWhenChecked && isChecked());
  const auto paintFrame = [&] {
    const QRectF frame = focusFrameRect();
    painter.save();
    painter.translate(frame.topLeft());
    paintDottedBorder(painter, frame.size(), _frameSpacing);
    painter.restore();
  };
  if (framed && _frameUnderContent) paintFrame();
  paintContent(painter);
  if (_bevel) {
    if (isSunken()) {
      paintBorderPressed(painter, area);
    } else {
      paintBorder(painter, area);
    }
  }
  if (framed && !_frameUnderContent) paintFrame();
}

void KitButton::setChoice(bool checked) {
  setCheckable(true);
  setChecked(checked);
}

void KitButton::enterEvent(QEnterEvent *event) {
  QAbstractButton::enterEvent(event);
  if (!_pointerInside) pointerEntered();
}

void KitButton::leaveEvent(QEvent *event) {
  QAbstractButton::leaveEvent(event);
  if (_pointerInside) pointerLeft();
}

void KitButton::hideEvent(QHideEvent *event) {
  QAbstractButton::hideEvent(event);
  _pointerInside = false;
}

void KitButton::pointerEntered() {
  _pointerInside = true;
  setFocus(Qt::MouseFocusReason);
}

void KitButton::pointerLeft() {
  _pointerInside = false;
  if (!hasFocus()) return;
  // A drag that takes the pointer out keeps the control sunken.
  _keepDownOnFocusOut = _pointerDown;
  clearFocus();
  _keepDownOnFocusOut = false;
}

void KitButton::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  if (!_acceptsTaps) return;
  _pointerDown = true;
  _dragging = false;
  _pressPosition = event->position().toPoint();
  // Sets the down state, repaints and emits pressed().
  QAbstractButton::mousePressEvent(event);
}

void KitButton::mouseMoveEvent(QMouseEvent *event) {
  const QPoint position = event->position().toPoint();
  const bool inside = rect().contains(position);
  // Qt sends no enter or leave while a button is held (the control keeps the pointer to itself),
  // nor an enter when the pointer comes straight back after a release outside; the moves tell
  // the control all the same, and the focus follows the pointer.
  if (inside && !_pointerInside) {
    pointerEntered();
  } else if (!inside && _pointerInside) {
    pointerLeft();
  }
  if (!_pointerDown) {
    event->ignore();
    return;
  }
  // Not passed on: Qt's button would rise while the pointer is outside and sink again when it
  // comes back, where a drag here stays sunken until it ends.
  event->accept();
  if (!inside || (position - _pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
    _dragging = true;
  }
}

void KitButton::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  if (!_pointerDown) return;
  _pointerDown = false;
  if (_dragging) {
    _dragging = false;
    // Raised again; Qt's release then sees a button that is no longer down and clicks nothing.
    setDown(false);
  }
  // Raises the button, repaints, and clicks when the release is on the control.
  QAbstractButton::mouseReleaseEvent(event);
  // Qt's button ignores a release that clicks nothing; the press was this control's all the same.
  event->accept();
  if (_pointerInside && !rect().contains(event->position().toPoint())) pointerLeft();
}

void KitButton::focusOutEvent(QFocusEvent *event) {
  // Qt's button rises when it loses the focus; a drag that took the focus away stays sunken.
  if (_keepDownOnFocusOut) {
    QWidget::focusOutEvent(event);
    return;
  }
  QAbstractButton::focusOutEvent(event);
}

bool KitButton::isActivationKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

void KitButton::keyPressEvent(QKeyEvent *event) {
  if (!isActivationKey(event->key())) {
    QAbstractButton::keyPressEvent(event);
    return;
  }
  event->accept();
  if (event->isAutoRepeat() || !_acceptsTaps) return;
  // The action may close the screen this control is on.
  QPointer<KitButton> self(this);
  click();
  if (self && !_keepsFocusOnKey && hasFocus()) clearFocus();
}

void KitButton::keyReleaseEvent(QKeyEvent *event) {
  // The press already clicked; Qt's button would click again on Space's release.
  if (isActivationKey(event->key())) {
    event->accept();
    return;
  }
  QAbstractButton::keyReleaseEvent(event);
}
