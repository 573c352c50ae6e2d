#pragma once

#include "ui/shell/main_window.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <chrono>
#include <functional>
#include <memory>

// The root view: the window and the tray icon, and the program's one way out ("Quit"). The tray
// icon comes with showTray(): start-up shows it once the window's first frame is on screen.
class MyApp : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kQuitPause{1000};
  // Shows a desktop notice (title, text). The default goes through the tray icon when the desktop
  // takes notices, and does nothing otherwise.
  using Notifier = std::function<void(const QString &title, const QString &text)>;

  explicit MyApp(std::chrono::milliseconds quitPause = kQuitPause, Notifier notifier = {}, QObject *parent = nullptr);
  ~MyApp() override;

  MainWindow &window() { return _window; }
  QSystemTrayIcon *tray() const { return _tray; }
  bool isQuitting() const { return _quitting; }
  // The tray's menu: the views put their items above "Quit".
  QMenu &trayMenu() { return _trayMenu; }
  QAction *quitAction() const { return _quitAction; }
  // The tray icon's picture and tool-tip, now or once the icon is shown.
  void setTrayLook(const QIcon &icon, const QString &toolTip);
  // Hidden in the tray or minimised: the user does not see the window.
  bool isWindowHidden() const;
  // One desktop notice; nothing while quitting.
  void notify(const QString &title, const QString &text);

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
  Notifier _notifier;
  MainWindow _window;
  QMenu _trayMenu;
  QAction *_quitAction;
  QIcon _trayIcon;
  QString _trayToolTip;
  QPointer<QSystemTrayIcon> _tray;
  bool _quitting = false;
};
