#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>

class QNetworkReply;

// Something a coroutine can wait on that lives in the coroutine's own frame. Waiting on a signal of
// another object is lost when that object goes first (the coroutine would never wake); connect that
// object's signal and its destroyed() to done() instead.
class Wakeup : public QObject {
  Q_OBJECT

 signals:
  void done();
};

// Waits until `reply` has finished, `limit` has passed (a negative limit never passes) or the reply
// has been deleted with its client. True only when it finished.
QCoro::Task<bool> waitForReply(QNetworkReply *reply, std::chrono::milliseconds limit);

// Waits until `object` emits `signal` or is destroyed.
template <typename T, typename Signal>
QCoro::Task<> waitForSignal(T *object, Signal signal) {
  Wakeup wakeup;
  QObject::connect(object, signal, &wakeup, &Wakeup::done);
  QObject::connect(object, &QObject::destroyed, &wakeup, &Wakeup::done);
  co_await qCoro(&wakeup, &Wakeup::done);
}
