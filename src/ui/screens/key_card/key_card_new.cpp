/*
 * A card for one VPN key: a title bar with refresh, location and settings buttons, a status square
 * and line, a connect button and a strip that shows the SNI in use. render() recomputes every
 * indicator from the key and the ConnectionProvider each time it runs. A RefreshGate watches the
 * change signals of AppState and ConnectionProvider and calls refresh(), which renders and then
 * shows any pending connection error once. The button handlers are coroutines. Connect hands off
 * to KeyConnection::press, location opens the picker or an explanation, and updateKey() downloads
 * the subscription again within a time limit and reconnects the key if it is current. _isUpdating
 * blocks the connect button and a second refresh until the first one ends.
 */
#include "ui/screens/key_card/key_card_new.h"

#include "app/app_state.h"
#include "base/wakeup.h"
#include "engine/connection_provider.h"
#include "keys/vless_location_new.h"
#include "keys/vpn_keys_provider.h"
#include "ui/kit/accessibility.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/my_button_e.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/picture.h"
#include "ui/kit/status_square.h"
#include "ui/shell/key_connection.h"
#include "ui/shell/refresh_gate.h"
#include "ui/shell/screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <exception>

Q_LOGGING_CATEGORY(lcKeyCard, "kelmo.keycard")

namespace {

using State = ConnectionProviderState;

const QString kKeysPicture = QStringLiteral("assets/keys.webp");
const QString kSettingsPicture = QStringLiteral("assets/settings.webp");
const QString kIncognitoPicture = QStringLiteral("assets/Incognito.png");
// Shown as the mask when the card is not connected or its entry has no SNI.
const QString kNoEntry = QStringLiteral("—");

// A title-bar button with its margin round it.
QWidget *withMargin(QWidget *button, int margin) {
  // The box has no parent here; adding it to the title row's layout gives it the title bar as
  // parent.
  auto *box = new QWidget;
  auto *layout = new QHBoxLayout(box);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->addWidget(button);
  return box;
}

}  // namespace

KeyCardNew::KeyCardNew(Screens &screens, AppState &appState, VpnKeysProvider &keys, ConnectionProvider &connection,
                       KeyCardTiming timing, VpnKeyPtr vpnKey, QWidget *parent)
    : QWidget(parent),
      _screens(screens),
      _appState(appState),
      _keys(keys),
      _connection(connection),
      _timing(timing),
      _vpnKey(std::move(vpnKey)), _gate(new RefreshGate([this] { refresh(); }, this)) {
  installKitAccessibility();
  build();
  _gate->watch(&_appState, &AppState::changed);
  _gate->watch(&_connection, &ConnectionProvider::changed);
  // The card shows its state at once rather than staying blank until the gate's first turn.
  render();
  // The first look at a connection failure comes on the next turn, when the card is in place.
  _gate->request();
}

KeyCardNew::~KeyCardNew() = default;

void KeyCardNew::build() {
  BevelPanel *panel = BevelPanel::fill(this, kMaximumWidth);
  QVBoxLayout *column = panel->column();

  // Title bar.
  auto *titleBar = new ColouredArea(Palette::titleBar, panel);
  titleBar->setFixedHeight(kTitleBarHeight);
  auto *titleRow = new QHBoxLayout(titleBar);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->setSpacing(0);
  // The picture's side is the bar height minus both margins, so picture and margin fill the bar
  // exactly: a 40 px bar gives a 32×32 picture with 4 px on each side.
  titleRow->addWidget(withMargin(new Picture(kKeysPicture, {kTitleBarHeight - 2 * kTitleButtonMargin,
                                                            kTitleBarHeight - 2 * kTitleButtonMargin}),
                                 kTitleButtonMargin));
  titleRow->addSpacing(5);
  _title = new ElidedLabel(QString(), titleBar);
  applyTextStyle(*_title, keyTitleStyle());
  titleRow->addWidget(_title, 1);
  _refreshButton = new MyButtonC(kRefreshPicture, false, QString());
  titleRow->addWidget(withMargin(_refreshButton, kTitleButtonMargin));
  _locationButton = new MyButtonC(QString(), true, QString());
  titleRow->addWidget(withMargin(_locationButton, kTitleButtonMargin));
  _settingsButton = new MyButtonC(kSettingsPicture, false, QString());
  titleRow->addWidget(withMargin(_settingsButton, kTitleButtonMargin));
  column->addWidget(titleBar);
  column->addSpacing(10);

  // Status line and connect button.
  auto *statusRow = new QHBoxLayout;
  statusRow->setSpacing(0);
  statusRow->addStretch();
  _statusSquare = new StatusSquare(kStatusSquareSide, panel);
  auto *squareBox = new QVBoxLayout;
  // The 4 px top margin and the stretch below hold the square at the top of the row instead of
  // centring it against the text.
  squareBox->setContentsMargins(0, 4, 0, 0);
  squareBox->addWidget(_statusSquare);
  squareBox->addStretch();
  statusRow->addLayout(squareBox);
  statusRow->addSpacing(15);
  _statusText = new QLabel(panel);
  _statusText->setTextFormat(Qt::PlainText);
  applyTextStyle(*_statusText, cardTextStyle());
  statusRow->addWidget(_statusText);
  statusRow->addStretch();
  column->addLayout(statusRow);
  auto *connectRow = new QHBoxLayout;
  connectRow->setContentsMargins(10, 10, 10, 0);
  connectRow->addStretch();
  _connectButton = new MyButton(QString(), Palette::face, panel);
  connectRow->addWidget(_connectButton);
  connectRow->addStretch();
  column->addLayout(connectRow);
  column->addSpacing(10);

  // Masking strip.
  auto *maskStrip = new ColouredArea(Palette::white, panel);
  auto *maskRow = new QHBoxLayout(maskStrip);
  maskRow->setContentsMargins(10, 10, 10, 10);
  maskRow->setSpacing(0);
  maskRow->addWidget(new Picture(kIncognitoPicture, {28, 28}, maskStrip));
  maskRow->addSpacing(10);
  _maskLabel = new ElidedLabel(QString(), maskStrip);
  applyTextStyle(*_maskLabel, cardTextStyle());
  maskRow->addWidget(_maskLabel, 1);
  maskRow->addSpacing(10);
  _maskHelpButton = new MyButtonE(QString(), maskStrip);
  maskRow->addWidget(_maskHelpButton);
  column->addWidget(maskStrip);

  connect(_refreshButton, &QAbstractButton::clicked, this, [this] { updateKey(); });
  connect(_locationButton, &QAbstractButton::clicked, this, [this] { showChangeLocationDialog(); });
  connect(_settingsButton, &QAbstractButton::clicked, this, [this] {
    _screens.openKeyEditor(_vpnKey);
  });
  connect(_connectButton, &QAbstractButton::clicked, this, [this] { connectButtonHandle(); });
  connect(_maskHelpButton, &QAbstractButton::clicked, this, [this] { _screens.showMaskingHelp(); });
}

void KeyCardNew::setVpnKey(VpnKeyPtr vpnKey) {
  // Pointers are compared, not keys: the same object changes nothing, while a new object for the
  // same key is shown on the gate's next turn.
  if (_vpnKey == vpnKey) return;
  _vpnKey = std::move(vpnKey);
  _gate->request();
}

QString KeyCardNew::localized(const char *key) const {
  return _appState.localeCustom().text(QLatin1String(key));
}

// A link that is present but empty counts as no subscription, and render() then hides the refresh
// button.
bool KeyCardNew::hasSubscription() const { return _vpnKey->subscriptionLink && !_vpnKey->subscriptionLink->isEmpty(); }

bool KeyCardNew::isConnectedCard() const { return KeyConnection::isConnectedKey(_connection, *_vpnKey); }

const VlessStaticNew *KeyCardNew::entryInUse() const {
  // A pinned entry wins over the balancer's choice; either may be null.
  if (const VlessStaticNew *pinned = _vpnKey->currentVlessStatic()) return pinned;
  return _vpnKey->balancerVlessStatic();
}

QString KeyCardNew::text() const {
  try {
    if (!isConnectedCard()) return localized("disconnected");
    // With exactly one entry its address is shown directly, without asking for a pinned or
    // balancer entry.
    if (_vpnKey->vlessStatics.size() == 1) return _vpnKey->vlessStatics.first().address;
    if (const VlessStaticNew *pinned = _vpnKey->currentVlessStatic()) return pinned->address;
    if (const VlessStaticNew *balancer = _vpnKey->balancerVlessStatic()) return balancer->address;
    return localized("serversNotAvailable");
  } catch (const std::exception &error) {
    qCDebug(lcKeyCard).noquote() << "text error: " + QString::fromUtf8(error.what());
    return QStringLiteral("unknown address");
  }
}

QColor KeyCardNew::statusColor() const {
  if (!isConnectedCard()) return Palette::statusDisconnected;
  // While connected, the colour tells whether the internet check passes.
  return _connection.hasInternet() ? Palette::statusConnected : Palette::statusProbeFailed;
}

std::optional<QString> KeyCardNew::flagCircle() const {
  if (!isConnectedCard()) return kWorldDisabledPicture;
  const QList<VlessStaticNew> &entries = _vpnKey->vlessStatics;
  const VlessStaticNew *entry = entryInUse();
  // With no pinned or balancer entry, the only entry (if there is exactly one) is used.
  if (!entry && entries.size() == 1) entry = &entries.first();
  // An optimal entry shows the speed picture ahead of any location flag.
  if (entry && entry->isOptimal()) return kSpeedPicture;
  // No entry or no location gives nullopt, which render() turns into an empty picture path.
  if (!entry || !entry->location) return std::nullopt;
  return VlessLocations::circleFlagImage(*entry->location);
}

QString KeyCardNew::maskText() const {
  if (!isConnectedCard()) return kNoEntry;
  const VlessStaticNew *entry = entryInUse();
  // Both a missing entry and an empty SNI show the dash.
  if (!entry || entry->params->sni.isEmpty()) return kNoEntry;
  return entry->params->sni;
}

QString KeyCardNew::connectCaption() const {
  return localized(KeyConnection::wouldConnect(_connection, *_vpnKey) ? "connect" : "disconnect");
}

void KeyCardNew::refresh() {
  // The card is redrawn first, so the error dialog opens over the card's current state.
  render();
  _onProviderChanged();
}

QString KeyCardNew::statusName() const {
  if (!isConnectedCard()) return localized("disconnected");
  return localized(_connection.hasInternet() ? "a11yConnectionOnline" : "a11yConnectionOffline");
}

void KeyCardNew::render() {
  const QString title = _vpnKey->title;
  _title->setText(title);
  // Assistive technology hears the card by its key's title, and every control of the card says
  // which key it acts on.
  setAccessibleName(title);
  _refreshButton->setAccessibleName(localized("a11yRefreshKey").arg(title));
  _locationButton->setAccessibleName(localized("a11yLocationOfKey").arg(title));
  _settingsButton->setAccessibleName(localized("a11yKeySettings").arg(title));
  _maskHelpButton->setAccessibleName(localized("a11yMaskingHelp"));
  // parentWidget() is the margin box from withMargin(), so hiding it removes the margin along with
  // the button.
  _refreshButton->parentWidget()->setVisible(hasSubscription());
  _refreshButton->setPicture(_isUpdating ? QString() : kRefreshPicture, _isUpdating);
  _locationButton->setPicture(flagCircle().value_or(QString()), true);
  _statusSquare->setStatus(statusColor(), statusName());
  _statusText->setText(text());
  _connectButton->setCaption(connectCaption());
  // The name pairs the caption with the key's title, for example "Connect: My key", so it says
  // which key the button acts on.
  _connectButton->setAccessibleName(QStringLiteral("%1: %2").arg(connectCaption(), title));
  _maskLabel->setText(localized("mask") + QStringLiteral(": ") + maskText());
}

void KeyCardNew::_onProviderChanged() {
  ConnectionProvider &provider = _connection;
  // The error is cleared before it is shown, so a later refresh does not show the same message
  // again.
  if (!provider.errorMessage()) return;
  const QString message = *provider.errorMessage();
  provider.clearError();
  _screens.showError(message);
}

QCoro::Task<> KeyCardNew::connectButtonHandle() {
  // While a subscription refresh runs, pressing connect does nothing.
  if (_isUpdating) co_return;
  co_await KeyConnection::press(_screens, _connection, _vpnKey);
}

QCoro::Task<> KeyCardNew::showChangeLocationDialog() {
  ConnectionProvider &provider = _connection;
  // The picker opens only while connected, and only for the connected key's card; another card
  // does nothing. When not connected, an explanation is shown instead.
  if (provider.state() == State::connect) {
    if (!isConnectedCard()) co_return;
    _screens.openLocationPicker(_vpnKey);
    co_return;
  }
  co_await _screens.inform(localized("locationDialogWithoutConnection"));
}

QCoro::Task<> KeyCardNew::updateKey() {
  // A key with no subscription link, or one already refreshing, is left alone.
  if (!hasSubscription() || _isUpdating) co_return;
  // Everything the refresh needs after its wait is taken now: the card may be gone by then.
  QPointer<KeyCardNew> self(this);
  Screens &screens = _screens;
  VpnKeysProvider &keys = _keys;
  ConnectionProvider &provider = _connection;
  const VpnKeyPtr key = _vpnKey;
  _isUpdating = true;
  // The card shows the updating state, which blocks the connect button, before the wait begins.
  refresh();

  // The default limit is 45000 ms. Only the id goes to the provider; the outcome is failed,
  // refreshed or another value that changes nothing.
  const VpnKeysProvider::KeyRefresh outcome = co_await keys.refreshKey(key->id, _timing.refreshLimit);
  if (outcome == VpnKeysProvider::KeyRefresh::failed) {
    // The Screens reference held here is used only if the card still exists.
    if (self) screens.showError(screens.texts().text(QStringLiteral("notUpdateAccessKey")));
  } else if (outcome == VpnKeysProvider::KeyRefresh::refreshed) {
    // Only a key that is connected (or on its way) is reconnected with its new entries; a key left
    // current by a failed connect stays as the user left it.
    if (provider.state() != State::disconnect && provider.currentKey() && *provider.currentKey() == *key) {
      // The connection is made with the store's object for the key, which holds the refreshed
      // entries; `key` is still the object from before the refresh.
      for (const VpnKeyPtr &listed : keys.vpnKeys())
        if (*listed == *key) provider.connect(listed);
    }
  }
  // A card destroyed during the wait is not touched; only a live card clears _isUpdating and
  // redraws.
  if (self) {
    _isUpdating = false;
    refresh();
  }
}
