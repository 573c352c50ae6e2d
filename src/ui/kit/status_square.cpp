#include "ui/kit/status_square.h"

#include "ui/kit/accessibility.h"

#include <QPainter>

StatusSquare::StatusSquare(int side, QWidget *parent) : QWidget(parent) {
  installKitAccessibility();
  setFixedSize(side, side);
}

void StatusSquare::setStatus(const QColor &color, const QString &meaning) {
  // Only a new meaning is announced.
  if (accessibleName() != meaning) setAccessibleName(meaning);
  if (_color == color) return;
  _color = color;
  update();
}

void StatusSquare::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), _color);
}
