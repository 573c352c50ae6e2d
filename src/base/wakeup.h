#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>

class QNetworkReply;

// The program's one way to wait for "something happened": a coroutine awaits a Wakeup that lives in
// its own frame, and the Wakeup resumes it on a later turn of the event loop once done() was called
// — never inside the signal that called done(), so the coroutine may delete whatever emitted it.
// Waiting on a signal of another object directly would be lost when that object goes first (the
// coroutine would never wake): connect that object's signal and its destroyed() to done() instead.
// done() may come before the co_await; later calls do nothing. A Wakeup that outlives its waiter (in
// state shared with work that goes on) is fine.
class Wakeup : public QObject {
  Q_OBJECT
 public:
  Wakeup();

  // Also wakes once `limit` has passed (a negative limit never passes).
  void wakeAfter(std::chrono::milliseconds limit);
  bool timedOut() const { return _timedOut; }

  struct Awaiter {
    Wakeup *wakeup;
    // A wait that ends without its wake-up (its coroutine destroyed while suspended) is forgotten.
    ~Awaiter() { wakeup->_waiter = {}; }
    bool await_ready() const noexcept { return wakeup->_ready; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { wakeup->_waiter = waiter; }
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() & noexcept { return Awaiter{this}; }

 public Q_SLOTS:
  void done();

 private:
  QTimer _limit;
  std::coroutine_handle<> _waiter;
  bool _woken = false;
  bool _ready = false;
  bool _timedOut = false;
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
  co_await wakeup;
}
