#pragma once

#include "ui/kit/metrics.h"
#include "keys/vpn_key_new.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class AppState;
class ConnectionProvider;
class ElidedLabel;
class MyButton;
class MyButtonC;
class MyButtonE;
class QLabel;
class RefreshGate;
class Screens;
class StatusSquare;
class VpnKeysProvider;
struct VlessStaticNew;

// The key card's time limit for a refresh on demand; tests shorten it.
struct KeyCardTiming {
  std::chrono::milliseconds refreshLimit{45000};
};

// The card of one access key on the VPN tab: its title with the refresh, location and settings
// buttons, the connection status of this key, the connect button and the masking (SNI) in use.
// Every indicator is about the card's own key: a card whose key is not the connected one looks
// disconnected while another key is connected. It keeps no connection logic: it reads
// ConnectionProvider and calls its operations.
class KeyCardNew : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("accessibleRole", "Grouping")
 public:
  static constexpr int kMaximumWidth = Metrics::columnMaximumWidth;
  static constexpr int kTitleBarHeight = Metrics::titleStripHeight;
  static constexpr int kTitleButtonMargin = 4;
  static constexpr int kStatusSquareSide = 12;

  static inline const QString kRefreshPicture = QStringLiteral("assets/refresh.webp");
  static inline const QString kSpeedPicture = QStringLiteral("assets/speed.png");
  static inline const QString kWorldDisabledPicture = QStringLiteral("assets/world_disabled.png");

  KeyCardNew(Screens &screens, AppState &appState, VpnKeysProvider &keys, ConnectionProvider &connection,
             KeyCardTiming timing, VpnKeyPtr vpnKey, QWidget *parent = nullptr);
  ~KeyCardNew() override;

  const VpnKeyPtr &vpnKey() const { return _vpnKey; }
  // The key store gave a new object for the same key (a refresh, an edit): the card shows it.
  void setVpnKey(VpnKeyPtr vpnKey);
  bool isUpdating() const { return _isUpdating; }

  // Connected, with this card's key.
  bool isConnectedCard() const;
  // The status line.
  QString text() const;
  // What assistive technology hears of the status square: the connection's state and health.
  QString statusName() const;
  QColor statusColor() const;
  // The location button's picture; none shows the globe.
  std::optional<QString> flagCircle() const;
  // The SNI in use, "—" when none.
  QString maskText() const;
  QString connectCaption() const;

  // The connect button: connects (asking first for a foreign subscription), switches or disconnects.
  QCoro::Task<> connectButtonHandle();
  // The location button: the picker for the connected key, an explanation while nothing is connected.
  QCoro::Task<> showChangeLocationDialog();
  // Downloads the subscription again now, within the time limit; reconnects the connected key.
  QCoro::Task<> updateKey();

  // Re-reads everything from the holders (on the refresh gate's turn).
  void refresh();

  // As wide as the place allows, up to the maximum.
  QSize sizeHint() const override { return {kMaximumWidth, QWidget::sizeHint().height()}; }

 private:
  void build();
  // Shows the holders' state.
  void render();
  // The entry the connected card's traffic goes through: the pinned one, else the balancer's.
  const VlessStaticNew *entryInUse() const;
  bool hasSubscription() const;
  QString localized(const char *key) const;
  // Shows a connection failure once and clears it.
  void _onProviderChanged();

  Screens &_screens;
  AppState &_appState;
  VpnKeysProvider &_keys;
  ConnectionProvider &_connection;
  const KeyCardTiming _timing;
  VpnKeyPtr _vpnKey;
  bool _isUpdating = false;
  RefreshGate *_gate;

  ElidedLabel *_title = nullptr;
  MyButtonC *_refreshButton = nullptr;
  MyButtonC *_locationButton = nullptr;
  MyButtonC *_settingsButton = nullptr;
  StatusSquare *_statusSquare = nullptr;
  QLabel *_statusText = nullptr;
  MyButton *_connectButton = nullptr;
  ElidedLabel *_maskLabel = nullptr;
  MyButtonE *_maskHelpButton = nullptr;
};
