#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class QWidget;

// Work that waits for a window's first frame: what the frame does not need starts once it is on
// screen, so that it does not delay it.
class FirstFrame : public QObject {
  Q_OBJECT

 public:
  // Calls `then` once, on the turn after the first paint of `window` or of any widget inside it in
  // the same window (a window, or one screen in it). With a positive `fallback`, also when nothing
  // has painted by then (a window the desktop keeps hidden still gets its work done). Nothing is
  // called once `window` is gone.
  static void whenShown(QWidget *window, std::function<void()> then,
                        std::chrono::milliseconds fallback = std::chrono::milliseconds(0));

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  FirstFrame(QWidget *window, std::function<void()> then);
  void _finish();

  QPointer<QWidget> _window;
  std::function<void()> _then;
  QTimer _fallback;
  bool _done = false;
};
