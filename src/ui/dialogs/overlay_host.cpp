#include "ui/dialogs/overlay_host.h"

#include "base/wakeup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>


#include <algorithm>
#include <chrono>
#include <utility>

OverlayLayer::OverlayLayer(std::unique_ptr<QWidget> panel, Barrier barrier, Placement placement, int level,
                           QWidget *parent)
    : QWidget(parent), _panel(panel.release()), _barrier(std::move(barrier)), _placement(placement), _level(level) {
  setFocusPolicy(Qt::NoFocus);
  if (_panel) {
    _panel->setParent(this);
  }
}

OverlayLayer *OverlayLayer::of(const QWidget *widget) {
  for (const QWidget *w = widget; w; w = w->parentWidget()) {
    if (auto *layer = qobject_cast<OverlayLayer *>(const_cast<QWidget *>(w))) return layer;
  }
  return nullptr;
}

void OverlayLayer::finish(QVariant result) {
  if (_finished) return;
  _finished = true;
  _result = std::move(result);
  Q_EMIT finished(_result);
}

void OverlayLayer::dismiss() {
  if (_barrier.dismissible) finish();
}

void OverlayLayer::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  for (const qreal opacity : {_barrier.opacity, _barrier.coverOpacity}) {
    if (opacity <= 0) continue;
    QColor color = _barrier.color;
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    painter.fillRect(rect(), color);
  }
}

bool OverlayLayer::onBarrier(const QPoint &position) const {
  return !_panel || !_panel->isVisible() || !_panel->geometry().contains(position);
}

// The barrier takes every press, so nothing under it reacts; a click that starts and ends on it
// closes a dismissible layer.
void OverlayLayer::mousePressEvent(QMouseEvent *event) {
  _pressedOnBarrier = event->button() == Qt::LeftButton && onBarrier(event->position().toPoint());
  event->accept();
}

void OverlayLayer::mouseReleaseEvent(QMouseEvent *event) {
  const bool click = _pressedOnBarrier && event->button() == Qt::LeftButton && onBarrier(event->position().toPoint());
  _pressedOnBarrier = false;
  event->accept();
  if (click) dismiss();
}

// Escape reaches the layer from the control that has the focus inside it; it does what a click on
// the barrier does and goes no further.
void OverlayLayer::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    dismiss();
    return;
  }
  QWidget::keyPressEvent(event);
}

void OverlayLayer::resizeEvent(QResizeEvent *) { placePanel(); }

bool OverlayLayer::event(QEvent *event) {
  // A panel that grows or shrinks (a longer text, another language) asks its parent to lay it out.
  if (event->type() == QEvent::LayoutRequest) placePanel();
  return QWidget::event(event);
}

void OverlayLayer::placePanel() {
  if (!_panel) return;
  const QRect space = rect().marginsRemoved(_placement.margins);
  if (_placement.fill) {
    _panel->setGeometry(space);
    return;
  }
  int width = std::min(space.width(), _placement.maximumWidth);
  width = std::min(width, _panel->maximumWidth());
  if (!(_panel->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag))
    width = std::min(width, _panel->sizeHint().width());
  width = std::max({width, _panel->minimumWidth(), 0});
  const int wanted = _panel->hasHeightForWidth() ? _panel->heightForWidth(width) : _panel->sizeHint().height();
  const int height = std::max({std::min(wanted, space.height()), _panel->minimumHeight(), 0});
  QRect geometry(0, 0, width, height);
  geometry.moveCenter(space.center());
  _panel->setGeometry(geometry);
}

OverlayHost::OverlayHost(QWidget *below, QWidget *parent) : QWidget(parent), _below(below) {
  setFocusPolicy(Qt::NoFocus);
  hide();
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
}

OverlayHost::~OverlayHost() {
  // The layers go before the host's own members do; whoever awaits them wakes with no result.
  const QList<OverlayLayer *> layers = std::exchange(_layers, {});
  for (OverlayLayer *layer : layers) {
    disconnect(layer, nullptr, this, nullptr);
    delete layer;
  }
}

QList<OverlayLayer *> OverlayHost::layers() const { return _layers; }

OverlayLayer *OverlayHost::topLayer() const { return _layers.isEmpty() ? nullptr : _layers.last(); }

OverlayLayer *OverlayHost::open(std::unique_ptr<QWidget> panel, Options options) {
  OverlayLayer *top = topLayer();
  const int level = options.level.value_or(top ? top->level() : 0);
  qsizetype index = _layers.size();
  if (options.level) {
    index = std::find_if(_layers.begin(), _layers.end(), [&](OverlayLayer *l) { return l->level() > level; }) -
            _layers.begin();
  }
  if (index == _layers.size()) {
    // The new layer is the top one: the keyboard focus leaves whatever had it under the layer.
    QWidget *focused = QApplication::focusWidget();
    if (focused && window()->isAncestorOf(focused)) focused->clearFocus();
  }
  auto *layer = new OverlayLayer(std::move(panel), std::move(options.barrier), options.placement, level, this);
  layer->setGeometry(rect());
  connect(layer, &OverlayLayer::finished, this, [this, layer] { onFinished(layer); });
  // A layer deleted by its owner without closing leaves the stack too.
  connect(layer, &QObject::destroyed, this, [this, layer] {
    if (_layers.removeOne(layer)) {
      restack();
      Q_EMIT layersChanged();
    }
  });
  _layers.insert(index, layer);
  restack();
  layer->show();
  Q_EMIT layersChanged();
  return layer;
}

void OverlayHost::onFinished(OverlayLayer *layer) {
  if (!_layers.removeOne(layer)) return;
  QWidget *focused = QApplication::focusWidget();
  if (focused && layer->isAncestorOf(focused)) focused->clearFocus();
  // Gone from the screen and from the focus chain at once; deleted once whatever closed it is done.
  layer->hide();
  layer->deleteLater();
  restack();
  Q_EMIT layersChanged();
}

void OverlayHost::restack() {
  for (qsizetype i = 0; i < _layers.size(); ++i) {
    _layers.at(i)->raise();
    _layers.at(i)->setEnabled(i == _layers.size() - 1);
  }
  const bool open = !_layers.isEmpty();
  if (_below) _below->setEnabled(!open);
  if (open) {
    setGeometry(parentWidget() ? parentWidget()->rect() : geometry());
    show();
    raise();
  } else {
    hide();
  }
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) {
      setGeometry(parentWidget()->rect());
      for (OverlayLayer *layer : std::as_const(_layers)) layer->setGeometry(rect());
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
      // Nothing inside the top layer has the focus, so the key went to the window itself.
      if (OverlayLayer *top = topLayer()) {
        top->dismiss();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<QVariant> OverlayHost::result(QPointer<OverlayLayer> layer) {
  if (!layer) co_return QVariant();
  if (layer->isFinished()) {
    const QVariant value = layer->result();
    co_return value;
  }
  QVariant value;
  Wakeup wakeup;
  QObject::connect(layer, &OverlayLayer::finished, &wakeup, [&value, &wakeup](const QVariant &result) {
    value = result;
    wakeup.done();
  });
  QObject::connect(layer, &QObject::destroyed, &wakeup, &Wakeup::done);
  // Resumed on a later turn than the close; both signals may have fired by then (the second changes
  // nothing).
  co_await wakeup;
  co_return value;
}
