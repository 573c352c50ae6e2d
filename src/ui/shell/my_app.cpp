#include "ui/shell/my_app.h"

#include <QApplication>
#include <QTimer>

MyApp::MyApp(std::chrono::milliseconds quitPause, Notifier notifier, QObject *parent)
    : QObject(parent),
      _quitPause(quitPause),
      _notifier(std::move(notifier)),
      _quitAction(_trayMenu.addAction(QStringLiteral("Quit"))),
      _trayToolTip(QStringLiteral("Kelmo VPN")) {
  connect(&_window, &MainWindow::closeRequested, this, &MyApp::_onCloseRequested);
  connect(_quitAction, &QAction::triggered, this, &MyApp::quit);
  if (!_notifier) {
    _notifier = [this](const QString &title, const QString &text) {
      if (_tray && _tray->isVisible() && QSystemTrayIcon::supportsMessages())
        _tray->showMessage(title, text, QSystemTrayIcon::Warning);
    };
  }
}

MyApp::~MyApp() { delete _tray; }

void MyApp::showTray() {
  if (_tray || _quitting) return;
  // The program's icon only stands in until a look is set (the tray's view sets one before the
  // icon shows): read at start, it would load the ICO reader for nothing.
  _tray = new QSystemTrayIcon(_trayIcon.isNull() ? QIcon(QStringLiteral(":/assets/app_icon.ico")) : _trayIcon, this);
  _tray->setToolTip(_trayToolTip);
  // The right button opens the menu; Qt shows it on the context request.
  _tray->setContextMenu(&_trayMenu);
  connect(_tray, &QSystemTrayIcon::activated, this, &MyApp::onTrayActivated);
  _tray->show();
}

void MyApp::setTrayLook(const QIcon &icon, const QString &toolTip) {
  _trayIcon = icon;
  _trayToolTip = toolTip;
  if (!_tray) return;
  _tray->setIcon(icon);
  _tray->setToolTip(toolTip);
}

bool MyApp::isWindowHidden() const { return !_window.isVisible() || _window.isMinimized(); }

void MyApp::notify(const QString &title, const QString &text) {
  if (_quitting) return;
  _notifier(title, text);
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
