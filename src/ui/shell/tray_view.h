#pragma once

#include "keys/vpn_key_new.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppHolders;
class MyApp;
class QAction;
class QMenu;
class RefreshGate;
class Screens;

// The tray as a remote control: above "Quit", the current key with connect or disconnect (the card's
// operation, questions shown in the window), the stored keys to connect to with the connected one
// marked, and a way to open the window; the icon and its tool-tip show the connection's state. A
// connection failure the user cannot see (the window hidden or minimised) becomes one desktop notice.
// It follows the holders like any view: one refresh per turn, texts included.
class TrayView : public QObject {
  Q_OBJECT
 public:
  static inline const QString kDisconnectedIcon = QStringLiteral(":/assets/tray_disconnected.png");
  static inline const QString kConnectingIcon = QStringLiteral(":/assets/tray_connecting.png");
  static inline const QString kConnectedIcon = QStringLiteral(":/assets/tray_connected.png");

  TrayView(MyApp &app, Screens &screens, QObject *parent = nullptr);
  ~TrayView() override;

  QAction *keyAction() const { return _keyAction; }
  QMenu *keysMenu() const { return _keysMenu; }
  QAction *openAction() const { return _openAction; }
  // The icon variant shown now (one of the paths above).
  const QString &iconPath() const { return _iconPath; }
  // The key the first item is about: the connection's, else the one last used, else the first.
  VpnKeyPtr currentKey() const;

  void refresh();

 private:
  QString text(const char *key) const;
  QString toolTip() const;
  // The first item, or a key of the list (`fromList`: the connected one stays connected).
  void pressKey(const VpnKeyPtr &key, bool fromList);
  void onFailed(const QString &message);

  MyApp &_app;
  Screens &_screens;
  AppHolders &_holders;
  RefreshGate *_gate;
  QAction *_keyAction;
  QPointer<QMenu> _keysMenu;
  QAction *_openAction;
  QString _iconPath;
  QString _toolTip;
  std::optional<QString> _lastKeyId;
  // The keys the "Keys" menu lists, in its order.
  QList<VpnKeyPtr> _listedKeys;
};
