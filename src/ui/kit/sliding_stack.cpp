#include "ui/kit/sliding_stack.h"

#include <QEasingCurve>
#include <QLabel>

SlidingStack::SlidingStack(std::chrono::milliseconds duration, QWidget *parent)
    : QStackedWidget(parent), _duration(duration) {
  _slide.setStartValue(0.0);
  _slide.setEndValue(1.0);
  _slide.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { placeSlide(value.toReal()); });
  connect(&_slide, &QAbstractAnimation::finished, this, &SlidingStack::endSlide);
}

qreal SlidingStack::slideProgress() const { return isSliding() ? _slide.currentValue().toReal() : 1.0; }

void SlidingStack::slideTo(int index) {
  if (index == currentIndex() || index < 0 || index >= count()) return;
  if (isSliding()) {
    _slide.stop();
    endSlide();
  }
  QWidget *from = currentWidget();
  if (_duration.count() <= 0 || !isVisible() || !from || width() <= 0) {
    setCurrentIndex(index);
    return;
  }
  auto *picture = new QLabel(this);
  picture->setPixmap(from->grab());
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  picture->setGeometry(rect());
  _leaving = picture;
  _direction = index > currentIndex() ? 1 : -1;
  setCurrentIndex(index);
  picture->show();
  picture->raise();
  placeSlide(0);
  _slide.setDuration(int(_duration.count()));
  _slide.start();
}

void SlidingStack::placeSlide(qreal progress) {
  QWidget *to = currentWidget();
  if (!_leaving || !to) return;
  const int offset = qRound(progress * width());
  _leaving->move(-_direction * offset, 0);
  to->move(_direction * (width() - offset), 0);
}

void SlidingStack::endSlide() {
  if (QWidget *to = currentWidget()) to->move(0, 0);
  delete std::exchange(_leaving, nullptr);
}

void SlidingStack::resizeEvent(QResizeEvent *event) {
  // A new size lays the pages out afresh: the slide ends where it was going.
  if (isSliding()) {
    _slide.stop();
    endSlide();
  }
  QStackedWidget::resizeEvent(event);
}
