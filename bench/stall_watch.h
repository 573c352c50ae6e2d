#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

// The longest time between two turns of this thread's event loop while it is watched: how long the
// window could not answer.
class StallWatch {
 public:
  StallWatch() {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(1);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      _longest = std::max(_longest, _since.nsecsElapsed());
      _since.start();
    });
    _since.start();
    _timer.start();
  }
  double longestMs() const { return double(std::max(_longest, _since.nsecsElapsed())) / 1e6; }

 private:
  QTimer _timer;
  QElapsedTimer _since;
  qint64 _longest = 0;
};

// Runs this thread's event loop until `done` (checked every millisecond) or the limit; true when
// done. Waits under a watch go through here, not QTest::qWait or qWaitFor: those sleep 10 ms between
// their turns, which the watch would take for stalls of the window.
inline bool runUntil(const std::function<bool()> &done, int limitMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  check.setInterval(1);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  check.start();
  loop.exec();
  return done();
}

// Runs this thread's event loop for `ms`.
inline void runFor(int ms) { runUntil([] { return false; }, ms); }
