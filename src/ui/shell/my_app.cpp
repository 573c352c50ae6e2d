#include "ui/shell/my_app.h"

#include <QApplication>
#include <QTimer>

MyApp::MyApp(std::chrono::milliseconds quitPause, QObject *parent) : QObject(parent), _quitPause(quitPause) {
  connect(&_window, &MainWindow::closeRequested, this, &MyApp::_onCloseRequested);
}

MyApp::~MyApp() { delete _tray; }

void MyApp::showTray() {
  if (_tray || _quitting) return;
  _tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/assets/app_icon.ico")), this);
  _tray->setToolTip(QStringLiteral("Kelmo VPN"));
  QAction *quitAction = _trayMenu.addAction(QStringLiteral("Quit"));
  connect(quitAction, &QAction::triggered, this, &MyApp::quit);
  // The right button opens the menu; Qt shows it on the context request.
  _tray->setContextMenu(&_trayMenu);
  connect(_tray, &QSystemTrayIcon::activated, this, &MyApp::onTrayActivated);
  _tray->show();
}

void MyApp::showAndFocus() {
  _window.show();
  _window.raise();
  _window.activateWindow();
}

void MyApp::bringForward() {
  if (_window.isMinimized())
    _window.showNormal();
  else
    _window.show();
  _window.raise();
  _window.activateWindow();
}

void MyApp::onTrayActivated(QSystemTrayIcon::ActivationReason reason) {
  if (_quitting) return;
  if (reason == QSystemTrayIcon::Trigger) bringForward();
}

void MyApp::_onCloseRequested() {
  if (_quitting) return;
  // Hidden, the window leaves the taskbar and comes back through the tray. Without a tray it is only
  // minimised, so it can always be brought back.
  if (QSystemTrayIcon::isSystemTrayAvailable() && _tray && _tray->isVisible())
    _window.hide();
  else
    _window.showMinimized();
}

void MyApp::quit() {
  if (_quitting) return;
  _quitting = true;
  Q_EMIT quitting();
  if (_tray) {
    disconnect(_tray, nullptr, this, nullptr);
    _tray->hide();
    _tray->deleteLater();
  }
  _window.showMinimized();
  QTimer::singleShot(_quitPause, qApp, [] { QCoreApplication::exit(0); });
}
