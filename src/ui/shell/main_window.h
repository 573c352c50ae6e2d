#pragma once

#include "ui/dialogs/overlay_host.h"

#include <QStackedWidget>
#include <QWidget>

#include <memory>

// The program's one window. Pages are a stack inside it; closing it is only a request that the root
// view answers (the program lives on in the tray).
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize kSize{393, 752};
  static constexpr QSize kMinimumSize{393, 600};

  explicit MainWindow(QWidget *parent = nullptr);

  // Makes `page` the bottom page, the one every other page returns to, in place of the one before.
  void setHome(std::unique_ptr<QWidget> page);
  // Shows `page` over the whole window at once, above the pages already there; the window owns it.
  void push(std::unique_ptr<QWidget> page);
  // Closes the top page and shows the one below it. The bottom page is never popped.
  void pop();
  // Closes `page` wherever it is in the stack (the bottom page excepted).
  void remove(QWidget *page);
  // The rectangle pages take in the window.
  QRect pageRect() const;
  QWidget *topPage() const;
  int pageCount() const { return _pages->count(); }
  // The dialogs and blocking veils over the pages.
  OverlayHost &overlays() const { return *_overlays; }
  // Centres the window on the screen it is on.
  void centre();

 Q_SIGNALS:
  void closeRequested();
  void focused();

 protected:
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  QStackedWidget *_pages;
  OverlayHost *_overlays;
};
