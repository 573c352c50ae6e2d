#include "ui/shell/root_view.h"

#include "app/app_holders.h"
#include "app/app_state.h"
#include "backend/app_version_provider.h"
#include "engine/connection_provider.h"
#include "keys/vpn_keys_provider.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/palette.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_styles.h"
#include "ui/screens/main/main_page.h"
#include "ui/shell/main_window.h"
#include "ui/shell/refresh_gate.h"
#include "ui/shell/screens.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

using State = ConnectionProviderState;

OverlayHost::Options veil(int level) {
  OverlayHost::Options options;
  options.barrier = Barrier{Palette::black, RootView::kVeilOpacity, false};
  options.placement.fill = false;
  options.level = level;
  return options;
}

std::unique_ptr<QWidget> spinnerPanel(const QString &busyName, QLabel **text) {
  auto panel = std::make_unique<QWidget>();
  auto *column = new QVBoxLayout(panel.get());
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *spinner = new Spinner(Palette::white, RootView::kSpinnerStroke, panel.get());
  spinner->setFixedSize(RootView::kSpinnerSide, RootView::kSpinnerSide);
  spinner->setAccessibleName(busyName);
  column->addWidget(spinner, 0, Qt::AlignHCenter);
  if (text) {
    column->addSpacing(RootView::kTextGap);
    *text = new QLabel(panel.get());
    (*text)->setTextFormat(Qt::PlainText);
    (*text)->setAlignment(Qt::AlignHCenter);
    applyTextStyle(**text, veilTextStyle());
    column->addWidget(*text, 0, Qt::AlignHCenter);
  }
  return panel;
}

}  // namespace

RootView::RootView(Screens &screens, MainPage::TabMaker aboutTab, QObject *parent)
    : QObject(parent),
      _screens(screens),
      _holders(screens.holders()),
      _gate(new RefreshGate([this] { refresh(); }, this)) {
  _mainPage = _screens.setHome(std::make_unique<MainPage>(_screens, _holders.appState, std::move(aboutTab)));
  _gate->watch(&_holders.appState, &AppState::changed);
  // The connection veil follows the state at once, not a turn later: a second press that arrives
  // before the next turn (the second half of a double click) must already meet the veil, and a
  // dialog opened on a later turn (the failure's error) goes above it.
  connect(&_holders.connectionProvider, &ConnectionProvider::changed, this, &RootView::refreshConnectionLayer);
  _gate->watch(&_holders.vpnKeysProvider, &VpnKeysProvider::changed);
  _gate->watch(&_holders.appVersionProvider, &AppVersionProvider::changed);
  refresh();
}

RootView::~RootView() {
  for (OverlayLayer *layer : {_connectionLayer.data(), _forbiddenLayer.data(), _migrationLayer.data()})
    if (layer) layer->finish();
}

MainPage *RootView::mainPage() const { return _mainPage; }

QString RootView::blockingText() const {
  const LocaleCustom &locale = _holders.appState.localeCustom();
  switch (_holders.connectionProvider.state()) {
    case State::connecting:
      return locale.text(QStringLiteral("connecting"));
    case State::disconnecting:
      return locale.text(QStringLiteral("disconnecting"));
    case State::reconnecting:
      return locale.text(QStringLiteral("reconnecting"));
    default:
      return QStringLiteral("Unknown state");
  }
}

QString RootView::busyName() const { return _holders.appState.localeCustom().text(QStringLiteral("a11yBusy")); }

void RootView::refreshConnectionLayer() {
  const State state = _holders.connectionProvider.state();
  const bool passing = state != State::disconnect && state != State::connect;
  if (passing && !_connectionLayer) openConnectionLayer();
  if (!passing && _connectionLayer) _connectionLayer->finish();
  if (_connectionLayer) {
    if (auto *text = _connectionLayer->findChild<QLabel *>()) text->setText(blockingText());
  }
}

void RootView::refresh() {
  refreshConnectionLayer();

  const bool forbidden = _holders.appVersionProvider.isForbiddenVersion();
  if (forbidden && !_forbiddenLayer) openForbiddenLayer();
  if (!forbidden && _forbiddenLayer) _forbiddenLayer->finish();

  const bool migrating = _holders.vpnKeysProvider.isMigrating();
  if (migrating && !_migrationLayer) openMigrationLayer();
  if (!migrating && _migrationLayer) _migrationLayer->finish();
}

void RootView::openConnectionLayer() {
  QLabel *text = nullptr;
  auto panel = spinnerPanel(busyName(), &text);
  text->setText(blockingText());
  _connectionLayer = _screens.openPanel(std::move(panel), veil(connectionLevel));
}

void RootView::openForbiddenLayer() {
  _forbiddenLayer = _screens.openForbiddenWarning(veil(forbiddenLevel));
}

void RootView::openMigrationLayer() {
  _migrationLayer = _screens.openPanel(spinnerPanel(busyName(), nullptr), veil(migrationLevel));
}
