#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// What lies between a layer's panel and the window under it: its colour and opacity, and whether a
// click on it (or Escape) closes the layer with no result. A screen that brings its own veil over the
// whole window (the location picker) has it laid over the barrier at `coverOpacity`.
struct Barrier {
  QColor color;
  qreal opacity = 0.75;
  bool dismissible = true;
  qreal coverOpacity = 0;
};

// Where a layer's panel goes: centred in the window, keeping `margins` free around it and at most
// `maximumWidth` wide; `fill` makes it take the whole space inside the margins instead.
struct Placement {
  QMargins margins;
  int maximumWidth = QWIDGETSIZE_MAX;
  bool fill = false;
};

// One layer of the overlay host: a barrier over the whole window with a panel centred on it. The
// layer ends with finish(), once, with a result or none; the host then hides and deletes it.
class OverlayLayer : public QWidget {
  Q_OBJECT
 public:
  OverlayLayer(std::unique_ptr<QWidget> panel, Barrier barrier, Placement placement, int level,
               QWidget *parent = nullptr);

  QWidget *panel() const { return _panel; }
  const Barrier &barrier() const { return _barrier; }
  int level() const { return _level; }
  bool isFinished() const { return _finished; }
  // What the layer was closed with; invalid while open and when closed with none.
  const QVariant &result() const { return _result; }

  // Closes the layer with `result` (an invalid QVariant is none). Later calls do nothing, so every
  // route that closes a layer may try.
  void finish(QVariant result = {});
  // What a click on the barrier does: closes with none when the barrier is dismissible.
  void dismiss();

  // The layer that holds `widget`, or null.
  static OverlayLayer *of(const QWidget *widget);

 Q_SIGNALS:
  // Emitted once, when the layer closes by any route.
  void finished(const QVariant &result);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

 private:
  void placePanel();
  bool onBarrier(const QPoint &position) const;

  QWidget *_panel;
  const Barrier _barrier;
  const Placement _placement;
  const int _level;
  bool _finished = false;
  bool _pressedOnBarrier = false;
  QVariant _result;
};

// The layers over the window's page stack: dialogs and blocking veils. It covers its parent (the
// window) and is hidden while it holds no layer. Layers are stacked by level and, within a level, in
// the order they were opened; while any layer is open the widget under the host and every layer
// below the top one are disabled, so neither the pointer nor Tab gets past the top layer. Opening a
// layer on top first takes the keyboard focus from whatever had it.
class OverlayHost : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    Barrier barrier;
    Placement placement;
    // None: above every open layer. A number places the layer above the layers of the same or a
    // lower level and below the higher ones (blocking veils keep their order this way).
    std::optional<int> level;
  };

  // `below` is the widget the layers cover (the page stack); host and `below` share `parent`.
  OverlayHost(QWidget *below, QWidget *parent);
  ~OverlayHost() override;

  // Shows `panel` on a new layer and returns the layer; the host owns it from now on.
  OverlayLayer *open(std::unique_ptr<QWidget> panel, Options options);

  // Open layers, the bottom one first.
  QList<OverlayLayer *> layers() const;
  OverlayLayer *topLayer() const;

  // Completes with the layer's result once it has closed (none when it was closed with none or was
  // destroyed first), on a later turn of the event loop than the close itself, so that whatever
  // closed it has finished by then.
  static QCoro::Task<QVariant> result(QPointer<OverlayLayer> layer);
  template <typename T>
  static QCoro::Task<std::optional<T>> resultAs(QPointer<OverlayLayer> layer);

 Q_SIGNALS:
  // A layer opened or closed.
  void layersChanged();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void onFinished(OverlayLayer *layer);
  void restack();

  QPointer<QWidget> _below;
  QList<OverlayLayer *> _layers;  // bottom first
};

template <typename T>
QCoro::Task<std::optional<T>> OverlayHost::resultAs(QPointer<OverlayLayer> layer) {
  const QVariant value = co_await result(std::move(layer));
  if (!value.isValid()) co_return std::nullopt;
  const T typed = value.value<T>();
  co_return typed;
}
