#include "ui/screens/location_picker/location_list_view.h"

#include "ui/kit/palette.h"
#include "ui/screens/location_picker/location_list_model.h"
#include "ui/screens/location_picker/location_row_delegate.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

LocationListView::LocationListView(LocationListModel &model, LocationPickerTiming timing, QWidget *parent)
    : KitListView(parent), _model(model), _animation(timing) {
  _delegate = new LocationRowDelegate(_model, _animation, this);
  setModel(&_model);
  setItemDelegate(_delegate);
  setUniformItemSizes(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The thumb is painted over the rows; the bar itself only keeps the range.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  viewport()->setCursor(Qt::PointingHandCursor);
  // The panel's face shows through.
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);

  _timer.setTimerType(Qt::PreciseTimer);
  connect(&_timer, &QTimer::timeout, this, &LocationListView::animationTick);
  connect(&_model, &QAbstractItemModel::modelReset, this, &LocationListView::scheduleAnimation);
  connect(&_model, &QAbstractItemModel::layoutChanged, this, &LocationListView::scheduleAnimation);
  connect(&_model, &QAbstractItemModel::dataChanged, this, &LocationListView::scheduleAnimation);
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { viewport()->update(); });
}

LocationListView::~LocationListView() = default;

std::pair<int, int> LocationListView::visibleRows() const {
  const int count = _model.rowCount();
  if (count == 0 || !viewport()->isVisible()) return {0, -1};
  const QModelIndex first = indexAt(QPoint(1, 0));
  const QModelIndex last = indexAt(QPoint(1, viewport()->height() - 1));
  return {first.isValid() ? first.row() : 0, last.isValid() ? last.row() : count - 1};
}

void LocationListView::scheduleAnimation() {
  const auto [first, last] = visibleRows();
  bool waiting = false;
  bool scrolling = false;
  for (int row = first; row <= last && !scrolling; ++row) {
    const LocationRow shown = _model.row(row);
    const QRect rect = visualRect(_model.index(row));
    if (_delegate->marqueeMoves(shown, rect)) scrolling = true;
    if (!shown.isAutomatic() && !shown.ping) waiting = true;
  }
  if (!scrolling && !waiting) {
    _timer.stop();
    return;
  }
  const auto period = scrolling ? _animation.timing().marqueeFrame : _animation.timing().pingFrame;
  if (!_timer.isActive() || _timer.interval() != int(period.count())) _timer.start(period);
}

void LocationListView::animationTick() {
  const auto [first, last] = visibleRows();
  for (int row = first; row <= last; ++row) {
    const QRect rect = visualRect(_model.index(row));
    if (_delegate->isAnimated(_model.row(row), rect)) viewport()->update(rect);
  }
  scheduleAnimation();
}

void LocationListView::focusActiveRow() {
  const VpnKeyPtr &key = _model.key();
  if (!key) return;
  // The active row by its tag, not by making every row (thousands of them) to ask it: the pinned
  // entry's, else the automatic row. With one entry both rows are active; the entry's row takes the
  // focus.
  std::optional<QString> active;
  if (key->vlessStatics.size() == 1) {
    active = key->vlessStatics.constFirst().tag;
  } else if (const VlessStaticNew *pinned = key->currentVlessStatic()) {
    active = pinned->tag;
  }
  const int row = _model.rowOf(active);
  if (row < 0) return;
  const QModelIndex index = _model.index(row);
  setCurrentIndex(index);
  setFocus(Qt::OtherFocusReason);
  const QRect rect = visualRect(index);
  const int top = viewport()->mapTo(window(), rect.topLeft()).y();
  QScrollBar *bar = verticalScrollBar();
  bar->setValue(std::clamp(bar->value() + top - kActiveRowDepth * rect.height(), bar->minimum(), bar->maximum()));
}

QRect LocationListView::thumbRect() const {
  const QScrollBar *bar = verticalScrollBar();
  const int range = bar->maximum() - bar->minimum();
  const int height = viewport()->height();
  if (range <= 0 || height <= 0) return {};
  const int length = std::max(kThumbMinimumLength, int(qint64(height) * height / (height + range)));
  const int travel = std::max(0, height - length);
  const int y = int(qint64(travel) * (bar->value() - bar->minimum()) / range);
  return {viewport()->width() - kThumbWidth, y, kThumbWidth, length};
}

void LocationListView::paintEvent(QPaintEvent *event) {
  QListView::paintEvent(event);
  QPainter painter(viewport());
  if (const QRect thumb = thumbRect(); !thumb.isEmpty()) painter.fillRect(thumb, Palette::scrollThumb);
  const QRect fade(0, viewport()->height() - kFadeHeight, viewport()->width(), kFadeHeight);
  if (!event->region().intersects(fade)) return;
  QColor clear = Palette::face;
  clear.setAlpha(0);
  QLinearGradient gradient(fade.topLeft(), fade.bottomLeft());
  gradient.setColorAt(0, clear);
  gradient.setColorAt(1, Palette::face);
  painter.fillRect(fade, gradient);
}

void LocationListView::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  // The thumb and the fade stay where they are while the rows move: everything is drawn again.
  viewport()->update();
  scheduleAnimation();
}

void LocationListView::followPointer(const QPoint &position) {
  const QModelIndex index = indexAt(position);
  if (index.isValid()) {
    if (currentIndex() != index) setCurrentIndex(index);
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  } else if (hasFocus()) {
    clearFocus();
  }
}

void LocationListView::dragThumbTo(int y) {
  QScrollBar *bar = verticalScrollBar();
  const QRect thumb = thumbRect();
  const int travel = viewport()->height() - thumb.height();
  if (travel <= 0) return;
  const int top = std::clamp(y - *_thumbGrip, 0, travel);
  bar->setValue(bar->minimum() + int(qint64(top) * (bar->maximum() - bar->minimum()) / travel));
}

void LocationListView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  const QPoint position = event->position().toPoint();
  const QRect thumb = thumbRect();
  if (!thumb.isEmpty() && position.x() >= viewport()->width() - kThumbGrip && position.y() >= thumb.top() &&
      position.y() < thumb.bottom()) {
    _thumbGrip = position.y() - thumb.top();
    _pressedRow = -1;
    return;
  }
  followPointer(position);
  const QModelIndex index = indexAt(position);
  _pressedRow = index.isValid() ? index.row() : -1;
}

void LocationListView::mouseMoveEvent(QMouseEvent *event) {
  event->accept();
  const QPoint position = event->position().toPoint();
  if (_thumbGrip) {
    dragThumbTo(position.y());
    return;
  }
  followPointer(position);
}

void LocationListView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  if (_thumbGrip) {
    _thumbGrip.reset();
    return;
  }
  const QModelIndex index = indexAt(event->position().toPoint());
  const int pressed = std::exchange(_pressedRow, -1);
  if (index.isValid() && index.row() == pressed) Q_EMIT rowChosen(pressed);
}

void LocationListView::mouseDoubleClickEvent(QMouseEvent *event) {
  // The second press of a double click is a press like the first.
  mousePressEvent(event);
}

void LocationListView::leaveEvent(QEvent *event) {
  QListView::leaveEvent(event);
  if (hasFocus() && !_thumbGrip) clearFocus();
}

void LocationListView::keyPressEvent(QKeyEvent *event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    event->accept();
    if (!event->isAutoRepeat() && currentIndex().isValid()) Q_EMIT rowChosen(currentIndex().row());
    return;
  }
  QListView::keyPressEvent(event);
}

void LocationListView::resizeEvent(QResizeEvent *event) {
  QListView::resizeEvent(event);
  scheduleAnimation();
}

void LocationListView::showEvent(QShowEvent *event) {
  QListView::showEvent(event);
  scheduleAnimation();
}

void LocationListView::hideEvent(QHideEvent *event) {
  QListView::hideEvent(event);
  _timer.stop();
}
