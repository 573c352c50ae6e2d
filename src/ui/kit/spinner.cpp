#include "ui/kit/spinner.h"

#include <QPainter>
#include <QPen>

SpinnerAnimation::SpinnerAnimation(QObject *parent, std::chrono::milliseconds frameInterval) : QObject(parent) {
  _timer.setInterval(frameInterval);
  connect(&_timer, &QTimer::timeout, this, [this] {
    _angle = (_angle + kStep) % 360;
    Q_EMIT advanced();
  });
}

void SpinnerAnimation::setRunning(bool running) {
  if (running == _timer.isActive()) return;
  if (running) {
    _timer.start();
  } else {
    _timer.stop();
  }
}

void paintSpinner(QPainter &painter, const QRectF &area, int angle, const QColor &color, qreal strokeWidth) {
  const qreal half = strokeWidth / 2;
  const QRectF circle = area.adjusted(half, half, -half, -half);
  if (circle.isEmpty()) return;
  painter.save();
  // A thin arc is the one thing the kit draws smoothed: aliased it looks torn.
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(color, strokeWidth, Qt::SolidLine, Qt::FlatCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
  painter.drawArc(circle, (90 - angle) * 16, -270 * 16);
  painter.restore();
}

Spinner::Spinner(const QColor &color, qreal strokeWidth, QWidget *parent, std::chrono::milliseconds frameInterval)
    : QWidget(parent), _color(color), _strokeWidth(strokeWidth), _animation(this, frameInterval) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&_animation, &SpinnerAnimation::advanced, this, qOverload<>(&QWidget::update));
}

void Spinner::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  paintSpinner(painter, QRectF(rect()), _animation.angle(), _color, _strokeWidth);
}

void Spinner::showEvent(QShowEvent *) { _animation.setRunning(true); }

void Spinner::hideEvent(QHideEvent *) { _animation.setRunning(false); }
