#pragma once

#include <QCoro/QCoroTask>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

namespace await_task_detail {

template <typename T>
QCoro::Task<> storeInto(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> result, std::shared_ptr<bool> done) {
  *result = co_await std::move(task);
  *done = true;
}

inline QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
  co_await std::move(task);
  *done = true;
}

}  // namespace await_task_detail

// Runs the event loop until `task` completes or `limit` passes; nullopt on time-out.
template <typename T>
std::optional<T> awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto result = std::make_shared<std::optional<T>>();
  auto done = std::make_shared<bool>(false);
  await_task_detail::storeInto(std::move(task), result, done);
  (void)QTest::qWaitFor([&] { return *done; }, int(limit.count()));
  return std::move(*result);
}

// The same for a task without a value: whether it completed in time.
inline bool awaitTask(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto done = std::make_shared<bool>(false);
  await_task_detail::markDone(std::move(task), done);
  return QTest::qWaitFor([&] { return *done; }, int(limit.count()));
}
