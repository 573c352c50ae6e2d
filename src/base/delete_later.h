#pragma once

#include <QObject>

#include <memory>

// Owns a QObject and hands it to deleteLater() instead of deleting it: the program's one way to let
// go of objects made for one job (a network client made for one request, a reply, a process). The
// job may end while Qt is still delivering one of the object's signals; deleting the object, or the
// access manager that parents it, right there would pull it out from under Qt's signal delivery.
// Objects that belong to a holder are its children or members instead and go with it.
struct DeleteLater {
  void operator()(QObject *object) const {
    if (object) object->deleteLater();
  }
};

template <typename T>
using LaterPtr = std::unique_ptr<T, DeleteLater>;
