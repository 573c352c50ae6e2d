#include "ui/shell/tray_view.h"

#include "app/app_holders.h"
#include "keys/vless_location_new.h"
#include "ui/kit/asset_pictures.h"
#include "ui/shell/key_connection.h"
#include "ui/shell/my_app.h"
#include "ui/shell/refresh_gate.h"
#include "ui/shell/screens.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

namespace {

using State = ConnectionProviderState;

const QString kProduct = QStringLiteral("Kelmo VPN");

// A key's title as a menu shows it: an ampersand is not a shortcut mark.
QString menuText(const QString &title) {
  QString shown = title;
  return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

TrayView::TrayView(MyApp &app, Screens &screens, QObject *parent)
    : QObject(parent),
      _app(app),
      _screens(screens),
      _holders(screens.holders()),
      _gate(new RefreshGate([this] { refresh(); }, this)) {
  QMenu &menu = _app.trayMenu();
  QAction *quit = _app.quitAction();
  _keyAction = new QAction(this);
  _keysMenu = new QMenu;
  _openAction = new QAction(this);
  menu.insertAction(quit, _keyAction);
  menu.insertMenu(quit, _keysMenu);
  menu.insertSeparator(quit);
  menu.insertAction(quit, _openAction);
  menu.insertSeparator(quit);

  connect(_keyAction, &QAction::triggered, this, [this] { pressKey(currentKey(), false); });
  connect(_openAction, &QAction::triggered, this, [this] { _app.bringForward(); });
  connect(&_holders.connectionProvider, &ConnectionProvider::failed, this, &TrayView::onFailed);
  _gate->watch(&_holders.appState, &AppState::changed);
  _gate->watch(&_holders.vpnKeysProvider, &VpnKeysProvider::changed);
  _gate->watch(&_holders.connectionProvider, &ConnectionProvider::changed);
  refresh();
}

TrayView::~TrayView() {
  // The menu belongs to the window's side (MyApp); its items go with this view.
  delete _keysMenu;
}

QString TrayView::text(const char *key) const { return _screens.texts().text(QLatin1String(key)); }

VpnKeyPtr TrayView::currentKey() const {
  const QList<VpnKeyPtr> &keys = _holders.vpnKeysProvider.vpnKeys();
  const auto stored = [&](const QString &id) -> VpnKeyPtr {
    for (const VpnKeyPtr &key : keys)
      if (key->id == id) return key;
    return nullptr;
  };
  if (const VpnKeyPtr &connection = _holders.connectionProvider.currentKey()) {
    if (VpnKeyPtr key = stored(connection->id)) return key;
  }
  if (_lastKeyId) {
    if (VpnKeyPtr key = stored(*_lastKeyId)) return key;
  }
  return keys.isEmpty() ? nullptr : keys.first();
}

QString TrayView::toolTip() const {
  const ConnectionProvider &provider = _holders.connectionProvider;
  switch (provider.state()) {
    case State::disconnect:
      return kProduct + QStringLiteral(" — ") + text("disconnected");
    case State::connecting:
      return kProduct + QStringLiteral(" — ") + text("connecting");
    case State::reconnecting:
      return kProduct + QStringLiteral(" — ") + text("reconnecting");
    case State::disconnecting:
      return kProduct + QStringLiteral(" — ") + text("disconnecting");
    case State::connect:
      break;
  }
  QString shown = kProduct + QStringLiteral(" — ") + text("trayConnected");
  const VpnKeyPtr &key = provider.currentKey();
  if (!key) return shown;
  shown += QLatin1Char('\n') + key->title;
  // Where the traffic goes: the pinned entry, else the balancer's, else the only one.
  const VlessStaticNew *entry = key->currentVlessStatic();
  if (!entry) entry = key->balancerVlessStatic();
  if (!entry && key->vlessStatics.size() == 1) entry = &key->vlessStatics.first();
  if (entry) shown += QStringLiteral(" — ") + (entry->location ? VlessLocations::location(*entry->location) : entry->address);
  return shown;
}

void TrayView::refresh() {
  const ConnectionProvider &provider = _holders.connectionProvider;
  const State state = provider.state();
  const bool passing = state != State::disconnect && state != State::connect;
  if (provider.currentKey()) _lastKeyId = provider.currentKey()->id;

  const VpnKeyPtr key = currentKey();
  if (passing) {
    _keyAction->setText(text(state == State::disconnecting ? "disconnecting"
                             : state == State::reconnecting ? "reconnecting"
                                                            : "connecting"));
    _keyAction->setEnabled(false);
  } else if (!key) {
    _keyAction->setText(text("trayNoKeys"));
    _keyAction->setEnabled(false);
  } else {
    const char *caption = KeyConnection::wouldConnect(provider, *key) ? "trayConnectKey" : "trayDisconnectKey";
    _keyAction->setText(text(caption).arg(menuText(key->title)));
    _keyAction->setEnabled(true);
  }

  _keysMenu->setTitle(text("trayKeys"));
  // The items stay the same objects while the number of keys does: a refresh while the menu is open
  // (the connection's state, a title) must not delete the item under the pointer.
  _listedKeys = _holders.vpnKeysProvider.vpnKeys();
  if (_keysMenu->actions().size() != _listedKeys.size()) {
    _keysMenu->clear();
    for (qsizetype i = 0; i < _listedKeys.size(); ++i) {
      QAction *item = _keysMenu->addAction(QString());
      item->setCheckable(true);
      connect(item, &QAction::triggered, this, [this, i] { pressKey(_listedKeys.value(i), true); });
    }
  }
  const QList<QAction *> items = _keysMenu->actions();
  for (qsizetype i = 0; i < _listedKeys.size(); ++i) {
    items[i]->setText(menuText(_listedKeys[i]->title));
    items[i]->setChecked(KeyConnection::isConnectedKey(provider, *_listedKeys[i]));
  }
  _keysMenu->menuAction()->setEnabled(!passing && !_keysMenu->isEmpty());
  _openAction->setText(text("trayOpen"));

  const QString iconPath = state == State::connect ? kConnectedIcon : passing ? kConnectingIcon : kDisconnectedIcon;
  const QString tip = toolTip();
  // The desktop redraws the tray for every new icon: only a change is sent.
  if (iconPath == _iconPath && tip == _toolTip) return;
  _iconPath = iconPath;
  _toolTip = tip;
  // Read as the kit reads pictures, in the file's own format: an icon made from a path has Qt load
  // every image plugin to ask which one reads it.
  _app.setTrayLook(QIcon(assetPixmap(_iconPath)), _toolTip);
}

void TrayView::pressKey(const VpnKeyPtr &key, bool fromList) {
  if (!key) return;
  ConnectionProvider &provider = _holders.connectionProvider;
  const State state = provider.state();
  // The veil keeps the window's buttons from a second operation meanwhile; the menu keeps to it too.
  if (state != State::disconnect && state != State::connect) return;
  if (fromList && KeyConnection::isConnectedKey(provider, *key)) {
    // The connected key in the list stays connected (and marked).
    _gate->request();
    return;
  }
  _lastKeyId = key->id;
  MyApp *app = &_app;
  KeyConnection::press(_screens, provider, key, [app] { app->bringForward(); });
}

void TrayView::onFailed(const QString &message) {
  // The card shows it in the window; a notice is for when the window is out of sight.
  if (_app.isQuitting() || !_app.isWindowHidden()) return;
  _app.notify(kProduct, message);
}
