#include "ui/shell/first_frame.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

void FirstFrame::whenShown(QWidget *window, std::function<void()> then, std::chrono::milliseconds fallback) {
  auto *watcher = new FirstFrame(window, std::move(then));
  // Watched through the application: the first widget to paint may be any of those inside.
  qApp->installEventFilter(watcher);
  if (fallback.count() > 0) {
    watcher->_fallback.setSingleShot(true);
    connect(&watcher->_fallback, &QTimer::timeout, watcher, &FirstFrame::_finish);
    watcher->_fallback.start(fallback);
  }
}

FirstFrame::FirstFrame(QWidget *window, std::function<void()> then)
    : QObject(window), _window(window), _then(std::move(then)) {}

bool FirstFrame::eventFilter(QObject *watched, QEvent *event) {
  if (!_done && event->type() == QEvent::Paint && watched->isWidgetType() && _window &&
      (watched == _window || _window->isAncestorOf(static_cast<QWidget *>(watched)))) {
    // The frame is painted in this turn of the event loop and flushed at its end.
    qApp->removeEventFilter(this);
    _fallback.stop();
    QTimer::singleShot(0, this, &FirstFrame::_finish);
  }
  return false;
}

void FirstFrame::_finish() {
  if (_done) return;
  _done = true;
  qApp->removeEventFilter(this);
  _fallback.stop();
  const std::function<void()> then = std::move(_then);
  deleteLater();
  if (_window && then) then();
}
