#include "ui/kit/key_icon.h"

#include <QPainter>
#include <QPainterPath>

KeyIcon::KeyIcon(QWidget *parent) : QWidget(parent) {
  setFixedSize(kSide, kSide);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KeyIcon::setColor(const QColor &color) {
  if (_color == color) return;
  _color = color;
  update();
}

void KeyIcon::paintEvent(QPaintEvent *) {
  if (_color.alpha() == 0) return;
  // Drawn on a 24-unit grid: a ring on the left, the shaft to the right with two teeth below it.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(width() / 24.0, height() / 24.0);
  const auto rectPath = [](QRectF rect) {
    QPainterPath path;
    path.addRect(rect);
    return path;
  };
  QPainterPath ring;
  ring.addEllipse(QPointF(7, 12), 6, 6);
  QPainterPath hole;
  hole.addEllipse(QPointF(7, 12), 2.5, 2.5);
  const QPainterPath key = ring.united(rectPath({12, 10, 11, 4}))
                               .united(rectPath({17, 14, 2.5, 4}))
                               .united(rectPath({20.5, 14, 2.5, 5}))
                               .subtracted(hole);
  painter.fillPath(key, _color);
}
