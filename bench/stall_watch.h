#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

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
