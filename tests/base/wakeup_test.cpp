#include "base/wakeup.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

namespace {

struct Trace {
  bool resumed = false;
  bool timedOut = false;
};

// Waits for `emitter`'s timeout and then deletes it: allowed only because the wait resumes outside
// the emitter's own signal.
QCoro::Task<> waitThenDelete(QTimer *emitter, std::shared_ptr<Trace> trace) {
  Wakeup wakeup;
  QObject::connect(emitter, &QTimer::timeout, &wakeup, &Wakeup::done);
  co_await wakeup;
  trace->resumed = true;
  delete emitter;
}

QCoro::Task<> waitAlreadyDone(std::shared_ptr<Trace> trace) {
  Wakeup wakeup;
  wakeup.done();
  wakeup.done();  // later calls change nothing
  co_await wakeup;
  trace->resumed = true;
}

QCoro::Task<> waitWithLimit(std::chrono::milliseconds limit, std::shared_ptr<Trace> trace) {
  Wakeup wakeup;
  wakeup.wakeAfter(limit);
  co_await wakeup;
  trace->resumed = true;
  trace->timedOut = wakeup.timedOut();
}

TEST(Wakeup, ResumesOnALaterTurnNeverInsideTheSignal) {
  auto trace = std::make_shared<Trace>();
  auto *emitter = new QTimer;
  emitter->setSingleShot(true);
  bool resumedInsideTheSignal = true;
  QPointer<QTimer> alive(emitter);
  QCoro::Task<> task = waitThenDelete(emitter, trace);
  // Connected after the waiter, so it runs after it within the same emission.
  QObject::connect(emitter, &QTimer::timeout, [&] { resumedInsideTheSignal = trace->resumed; });
  emitter->start(0);

  ASSERT_TRUE(awaitTask(std::move(task), 5s));
  EXPECT_FALSE(resumedInsideTheSignal);
  EXPECT_TRUE(trace->resumed);
  EXPECT_TRUE(alive.isNull());
}

TEST(Wakeup, DoneBeforeTheAwaitAndTheTimeLimitBothWake) {
  auto already = std::make_shared<Trace>();
  ASSERT_TRUE(awaitTask(waitAlreadyDone(already), 5s));
  EXPECT_TRUE(already->resumed);

  auto limited = std::make_shared<Trace>();
  ASSERT_TRUE(awaitTask(waitWithLimit(10ms, limited), 5s));
  EXPECT_TRUE(limited->timedOut);

  // Without done() and without a limit nothing wakes it.
  auto never = std::make_shared<Trace>();
  EXPECT_FALSE(awaitTask(waitWithLimit(-1ms, never), 100ms));
  EXPECT_FALSE(never->resumed);
}

TEST(Wakeup, WaitForSignalEndsWhenTheObjectGoes) {
  auto *object = new QTimer;
  QCoro::Task<> task = waitForSignal(object, &QTimer::timeout);
  QTimer::singleShot(0, [object] { delete object; });
  EXPECT_TRUE(awaitTask(std::move(task), 5s));
}

}  // namespace
