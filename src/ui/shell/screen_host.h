#pragma once

#include "ui/dialogs/overlay_host.h"
#include "ui/shell/screen.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class MainWindow;

// How a screen goes up in the window and comes down again: a page over the window's pages, or a
// panel on a layer of the overlay host. Whatever had the keyboard focus loses it first, in every
// case: the opener goes out of sight or under a barrier. A screen's close() takes it away by the
// route it came. Screens builds the product's screens on this.
class ScreenHost : public QObject {
  Q_OBJECT
 public:
  explicit ScreenHost(MainWindow &window, QObject *parent = nullptr);

  MainWindow &window() const { return _window; }
  OverlayHost &overlays() const;

  // Makes `page` the window's home page, the one every other page returns to.
  template <typename S>
  S *setHome(std::unique_ptr<S> page) {
    S *shown = page.get();
    _setHome(std::move(page));
    return shown;
  }
  // Shows `page` over the whole window, above the pages there.
  template <typename S>
  S *push(std::unique_ptr<S> page) {
    S *shown = page.get();
    _push(std::move(page));
    return shown;
  }
  // Shows `screen` on a new layer with `options`; its close() closes the layer with no result.
  OverlayLayer *open(std::unique_ptr<Screen> screen, OverlayHost::Options options);
  // The same for a screen that is not the product's own (a blocking veil's panel).
  OverlayLayer *openPanel(std::unique_ptr<QWidget> panel, OverlayHost::Options options);
  // Opens `dialog` on a layer and completes with what it was closed with, of its kind of result
  // (Dialog::Result): none when closed with none (the barrier, Escape, close()).
  template <typename Dialog>
  QCoro::Task<std::optional<typename Dialog::Result>> ask(std::unique_ptr<Dialog> dialog,
                                                         OverlayHost::Options options) {
    OverlayLayer *layer = open(std::move(dialog), std::move(options));
    return OverlayHost::resultAs<typename Dialog::Result>(layer);
  }
  // Completes once `dialog` has closed, whatever it was closed with.
  template <typename T>
  static QCoro::Task<> untilClosed(QCoro::Task<std::optional<T>> dialog) {
    co_await std::move(dialog);
  }

 private:
  void _setHome(std::unique_ptr<Screen> page);
  void _push(std::unique_ptr<Screen> page);
  void _takeFocus();

  MainWindow &_window;
};
