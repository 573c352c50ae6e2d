#include "ui/shell/screen.h"

#include "ui/shell/first_frame.h"

Screen::Screen(QWidget *parent) : QWidget(parent), _gate(new RefreshGate([this] { refresh(); }, this)) {
  FirstFrame::whenShown(this, [this] {
    _shown = true;
    shown();
    Q_EMIT firstShown();
  });
}

Screen::~Screen() = default;

void Screen::notifyClosed() {
  if (_closed) return;
  _closed = true;
  _closing = true;
  closed();
}

void Screen::close() {
  if (_closing) return;
  _closing = true;
  Q_EMIT closeRequested();
}
