#include "ui/dialogs/update_progress_bar.h"

#include "ui/kit/painters.h"
#include "ui/kit/palette.h"

#include <QPainter>

#include <algorithm>

UpdateProgressBar::UpdateProgressBar(QWidget *parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UpdateProgressBar::setPercent(int percent) {
  if (_percent == percent) return;
  _percent = percent;
  setValue(std::clamp(percent, 0, 100));
  update();
}

int UpdateProgressBar::filledSegments(int percent) {
  int filled = 0;
  for (int i = 0; i < kSegmentCount; ++i) {
    if (i * 5 < percent) ++filled;
  }
  return filled;
}

QRectF UpdateProgressBar::segmentRect(int index) const {
  const QRectF inner = QRectF(rect()).adjusted(kInnerSpace, kInnerSpace, -kInnerSpace, -kInnerSpace);
  const qreal width = std::max<qreal>(0, (inner.width() - kSegmentGap * (kSegmentCount - 1)) / kSegmentCount);
  return {inner.left() + index * (width + kSegmentGap), inner.top(), width, inner.height()};
}

void UpdateProgressBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const int filled = filledSegments(_percent);
  for (int i = 0; i < filled; ++i) painter.fillRect(segmentRect(i), Palette::spinner);
  paintBorderPressed(painter, size());
}
