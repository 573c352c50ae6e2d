#pragma once

#include "ui/shell/refresh_gate.h"

#include <QWidget>

// The base of every page and dialog. A screen names the holders it shows (bind): any number of
// their notifications in one turn of the event loop become one refresh() on a later turn. shown()
// runs once, on the turn after the screen's first frame, for the work the frame must not wait for.
// close() asks whoever opened it (Screens) to take it away by the route it came: a page leaves the
// window's stack, a dialog's layer closes with no result.
class Screen : public QWidget {
  Q_OBJECT
 public:
  explicit Screen(QWidget *parent = nullptr);
  ~Screen() override;

  // Re-reads everything the screen shows.
  virtual void refresh() {}
  // Asks for the screen to be closed; later calls do nothing.
  void close();
  bool isClosing() const { return _closing; }
  // Called by whoever opened the screen once it has taken it away (by any route: close(), a
  // dismissed barrier, a result); runs closed() once.
  void notifyClosed();
  // Whether shown() has run.
  bool isShown() const { return _shown; }
  RefreshGate *gate() const { return _gate; }

 Q_SIGNALS:
  // close() was called: the opener takes the screen away.
  void closeRequested();
  // shown() has run.
  void firstShown();

 protected:
  // Refreshes whenever `holder` notifies.
  template <typename Holder>
  void bind(Holder &holder) {
    _gate->watch(&holder, &Holder::changed);
  }
  // Refreshes whenever `sender` emits `signal`.
  template <typename Sender, typename Signal>
  void watch(Sender *sender, Signal signal) {
    _gate->watch(sender, signal);
  }
  // A refresh on a later turn.
  void requestRefresh() { _gate->request(); }
  // The work after the first frame.
  virtual void shown() {}
  // The screen is no longer shown; it is deleted later.
  virtual void closed() {}

 private:
  RefreshGate *_gate;
  bool _closing = false;
  bool _shown = false;
  bool _closed = false;
};
