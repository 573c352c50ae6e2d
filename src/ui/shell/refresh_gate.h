#pragma once

#include <QObject>

#include <functional>

// Turns any number of holder notifications into one refresh on a later turn of the event loop, so a
// view re-reads its holders once however many changes arrive together.
class RefreshGate : public QObject {
  Q_OBJECT
 public:
  explicit RefreshGate(std::function<void()> refresh, QObject *parent = nullptr);

  // Calls `refresh` on a later turn, unless a call is queued already.
  void request();
  bool isQueued() const { return _queued; }

  // Requests a refresh whenever `sender` emits `signal`.
  template <typename Sender, typename Signal>
  void watch(Sender *sender, Signal signal) {
    connect(sender, signal, this, &RefreshGate::request);
  }

 private:
  std::function<void()> _refresh;
  bool _queued = false;
};
