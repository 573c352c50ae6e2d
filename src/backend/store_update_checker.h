#pragma once

#include <qcoro/qcorotask.h>

// Asks the platform's application store whether it holds a newer build. Desktop builds are not
// distributed through a store, so the answer is always false.
class StoreUpdateChecker {
 public:
  static QCoro::Task<bool> check() { co_return false; }
};
