#pragma once

#include <QObject>

#include <memory>

// Owns a QObject and hands it to deleteLater() instead of deleting it. A coroutine that awaited a
// network reply is resumed from inside the reply's own signal: deleting the reply, or the access
// manager that parents it, right there would pull the object out from under Qt's signal delivery.
struct DeleteLater {
  void operator()(QObject *object) const {
    if (object) object->deleteLater();
  }
};

template <typename T>
using LaterPtr = std::unique_ptr<T, DeleteLater>;
