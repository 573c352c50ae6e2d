#include "ui/shell/refresh_gate.h"

RefreshGate::RefreshGate(std::function<void()> refresh, QObject *parent) : QObject(parent), _refresh(std::move(refresh)) {}

void RefreshGate::request() {
  if (_queued) return;
  _queued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        _queued = false;
        if (_refresh) _refresh();
      },
      Qt::QueuedConnection);
}
