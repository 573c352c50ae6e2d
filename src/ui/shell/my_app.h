#pragma once

#include "ui/shell/main_window.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <chrono>
#include <memory>

// The root view: the window and the tray icon, and the program's one way out ("Quit"). The tray
// icon comes with showTray(): start-up shows it once the window's first frame is on screen.
class MyApp : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kQuitPause{1000};

  explicit MyApp(std::chrono::milliseconds quitPause = kQuitPause, QObject *parent = nullptr);
  ~MyApp() override;

  MainWindow &window() { return _window; }
  QSystemTrayIcon *tray() const { return _tray; }
  bool isQuitting() const { return _quitting; }

  // Shows the window and gives it the focus.
  void showAndFocus();
  // Puts the icon with its "Quit" menu in the tray. Later calls, and calls after quit(), do nothing.
  void showTray();
  // Brings the window forward from the tray, the taskbar or behind other windows.
  void bringForward();
  // The tray menu's "Quit": starts the disconnect, removes the tray icon, minimises the window and
  // ends the event loop with code 0 after the pause. Later calls do nothing.
  void quit();
  // The tray icon was activated (left button: bring the window forward).
  void onTrayActivated(QSystemTrayIcon::ActivationReason reason);

 Q_SIGNALS:
  // Emitted first thing on quit, for whoever must stop (the connection).
  void quitting();

 private:
  void _onCloseRequested();

  std::chrono::milliseconds _quitPause;
  MainWindow _window;
  QMenu _trayMenu;
  QPointer<QSystemTrayIcon> _tray;
  bool _quitting = false;
};
