#include "base/wakeup.h"

#include <QNetworkReply>

#include <utility>

Wakeup::Wakeup() {
  _limit.setSingleShot(true);
  connect(&_limit, &QTimer::timeout, this, [this] {
    _timedOut = true;
    done();
  });
}

void Wakeup::wakeAfter(std::chrono::milliseconds limit) {
  if (limit.count() >= 0 && !_woken) _limit.start(limit);
}

void Wakeup::done() {
  if (_woken) return;
  _woken = true;
  _limit.stop();
  // Queued on this object: should the frame that holds it go first, nothing runs.
  QMetaObject::invokeMethod(
      this,
      [this] {
        _ready = true;
        if (_waiter) std::exchange(_waiter, {}).resume();
      },
      Qt::QueuedConnection);
}

QCoro::Task<bool> waitForReply(QNetworkReply *reply, std::chrono::milliseconds limit) {
  if (reply->isFinished()) co_return true;
  QPointer<QNetworkReply> guard(reply);
  Wakeup wakeup;
  QObject::connect(reply, &QNetworkReply::finished, &wakeup, &Wakeup::done);
  QObject::connect(reply, &QObject::destroyed, &wakeup, &Wakeup::done);
  wakeup.wakeAfter(limit);
  co_await wakeup;
  co_return guard && guard->isFinished();
}
