#include "ui/shell/screen_host.h"

#include "ui/shell/main_window.h"

ScreenHost::ScreenHost(MainWindow &window, QObject *parent) : QObject(parent), _window(window) {}

OverlayHost &ScreenHost::overlays() const { return _window.overlays(); }

void ScreenHost::_takeFocus() {
  if (QWidget *focused = _window.focusWidget()) focused->clearFocus();
}

void ScreenHost::_setHome(std::unique_ptr<Screen> page) { _window.setHome(std::move(page)); }

void ScreenHost::_push(std::unique_ptr<Screen> page) {
  _takeFocus();
  Screen *shown = page.get();
  connect(shown, &Screen::closeRequested, &_window, [window = &_window, shown] {
    shown->notifyClosed();
    window->remove(shown);
  });
  _window.push(std::move(page));
  // A control of the new page that appears under the pointer is told the pointer entered it and
  // takes the focus, though the user pointed at the opener: the page opens with none.
  _takeFocus();
}

OverlayLayer *ScreenHost::open(std::unique_ptr<Screen> screen, OverlayHost::Options options) {
  Screen *shown = screen.get();
  OverlayLayer *layer = openPanel(std::move(screen), std::move(options));
  connect(shown, &Screen::closeRequested, layer, [layer] { layer->finish(); });
  connect(layer, &OverlayLayer::finished, shown, [shown] { shown->notifyClosed(); });
  return layer;
}

OverlayLayer *ScreenHost::openPanel(std::unique_ptr<QWidget> panel, OverlayHost::Options options) {
  // The host takes the focus from below when the layer goes on top (not for one below a dialog).
  return overlays().open(std::move(panel), std::move(options));
}
