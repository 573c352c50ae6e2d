#include "ui/screens/main/bottom_bar.h"

#include "app/app_state.h"
#include "backend/app_version_provider.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/my_button.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/my_tab_bar_button.h"
#include "ui/shell/refresh_gate.h"
#include "ui/kit/refresh_symbol.h"
#include "ui/shell/screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
const QString kVpnPicture = QStringLiteral("assets/win.webp");
const QString kAboutPicture = QStringLiteral("assets/cyber_kelmo.webp");
constexpr int kSymbolMargin = 3;
}  // namespace

BottomBar::BottomBar(Screens &screens, AppState &appState, AppVersionProvider &versions, QWidget *parent)
    : QWidget(parent), _screens(screens), _appState(appState), _versions(versions), _gate(new RefreshGate([this] { refresh(); }, this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _updateButton = new MyButton(QString(), Palette::highlightedFace, this);
  _updateButton->setFullWidth(true);
  auto *symbol = new QWidget;
  symbol->setFixedSize(RefreshSymbol::kSide + 2 * kSymbolMargin, RefreshSymbol::kSide);
  auto *symbolBox = new QHBoxLayout(symbol);
  symbolBox->setContentsMargins(kSymbolMargin, 0, kSymbolMargin, 0);
  symbolBox->addWidget(new RefreshSymbol(symbol));
  _updateButton->setLeading(symbol);
  column->addWidget(_updateButton);

  auto *tabRow = new QHBoxLayout;
  tabRow->setContentsMargins(kTabRowMargins);
  tabRow->setSpacing(kTabSpacing);
  _tabButtons[0] = new MyTabBarButton(0, kVpnPicture, this);
  _tabButtons[1] = new MyTabBarButton(1, kAboutPicture, this);
  for (MyTabBarButton *button : _tabButtons) {
    tabRow->addWidget(button, 1);
    connect(button, &QAbstractButton::clicked, this,
            [this, index = button->tabIndex()] { _appState.changeTab(index); });
  }
  column->addLayout(tabRow);
  column->addStretch(1);

  _version = new QLabel(QStringLiteral("v") + QString::fromLatin1(AppVersionProvider::kRunningVersion), this);
  applyTextStyle(*_version, versionStyle());
  _version->adjustSize();

  connect(_updateButton, &QAbstractButton::clicked, this, &BottomBar::onUpdatePressed);
  _gate->watch(&_appState, &AppState::changed);
  _gate->watch(&_versions, &AppVersionProvider::changed);
  refresh();
}

MyTabBarButton *BottomBar::tabButton(int index) const { return index == 0 || index == 1 ? _tabButtons[index] : nullptr; }

void BottomBar::refresh() {
  const LocaleCustom &locale = _appState.localeCustom();
  const bool offered = _versions.hasOptionalUpdate();
  _updateButton->setCaption(locale.text(QStringLiteral("updateVPNClient")));
  _updateButton->setVisible(offered);
  setFixedHeight(offered ? kHeightWithUpdate : kHeight);
  _tabButtons[0]->setCaption(locale.text(QStringLiteral("tabVPN")));
  _tabButtons[1]->setCaption(locale.text(QStringLiteral("tabAbout")));
  for (MyTabBarButton *button : _tabButtons) button->setChecked(_appState.currentTab() == button->tabIndex());
  placeVersion();
}

void BottomBar::onUpdatePressed() {
  const std::optional<AppVersion> &offer = _versions.newVersion();
  if (!offer) return;
  const std::optional<UpdateLink> link = offer->firstLink();
  if (!link) return;
  if (offer->isBeta) {
    _screens.showBetaNotice(*link);
  } else if (offer->isStable) {
    _screens.openUpdateDialog(*link);
  }
}

void BottomBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::face);
}

void BottomBar::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeVersion();
}

void BottomBar::placeVersion() {
  _version->adjustSize();
  _version->move(width() - kVersionRight - _version->width(), height() - kVersionBottom - _version->height());
  _version->raise();
}
