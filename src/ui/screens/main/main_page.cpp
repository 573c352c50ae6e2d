#include "ui/screens/main/main_page.h"
#include "ui/kit/sliding_stack.h"

#include "app/app_state.h"
#include "engine/firewall_rules.h"
#include "ui/screens/main/bottom_bar.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/picture.h"
#include "app/app_context.h"
#include "app/app_holders.h"
#include "ui/shell/screens.h"
#include "ui/screens/vpn_tab/vpn_tab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
const QString kLogoPicture = QStringLiteral("assets/cyber_kelmo.webp");
const QString kSettingsPicture = QStringLiteral("assets/settings.webp");
const QString kAddPicture = QStringLiteral("assets/add.webp");
const QString kTitle = QStringLiteral("Kelmo VPN");
}  // namespace

MainPage::MainPage(Screens &screens, AppState &appState, TabMaker aboutTab, QWidget *parent)
    : Screen(parent),
      _screens(screens),
      _appState(appState),
      _makeAboutTab(std::move(aboutTab)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());

  // The VPN tab stays in the stack while the About tab shows, so its cards keep their state.
  _tabs = new SlidingStack(_screens.services().timings.tabSlide, this);
  _vpnTab = new VpnTab(_screens, _screens.holders().vpnKeysProvider, _tabs);
  _tabs->addWidget(_vpnTab);
  _tabs->addWidget(new QWidget);  // the About tab's place until it first shows
  column->addWidget(_tabs, 1);

  _bottomBar = new BottomBar(_screens, _appState, _screens.holders().appVersionProvider, this);
  column->addWidget(_bottomBar);

  bind(_appState);
  refresh();
}

MainPage::~MainPage() = default;

QWidget *MainPage::buildHeader() {
  auto *header = new ColouredArea(Palette::titleBar, this);
  header->setFixedHeight(kHeaderHeight);
  auto *row = new QHBoxLayout(header);
  row->setContentsMargins(kHeaderMargin, kHeaderMargin, kHeaderMargin, kHeaderMargin);
  row->setSpacing(0);
  row->addWidget(new Picture(kLogoPicture, {kLogoSide, kLogoSide}, header), 0, Qt::AlignBottom);
  row->addSpacing(10);
  auto *title = new ElidedLabel(QString(), header);
  applyTextStyle(*title, kelmoVPNStyle());
  title->setText(kTitle);
  title->setFixedHeight(kLogoSide);
  title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(title, 1, Qt::AlignBottom);
  _settingsButton = new MyButtonB(kSettingsPicture, QString(), MyButtonB::kDefaultSize, header);
  row->addWidget(_settingsButton, 0, Qt::AlignBottom);
  row->addSpacing(15);
  _addButton = new MyButtonB(kAddPicture, QString(), MyButtonB::kDefaultSize, header);
  row->addWidget(_addButton, 0, Qt::AlignBottom);

  connect(_settingsButton, &QAbstractButton::clicked, this, [this] { _screens.openSettings(); });
  connect(_addButton, &QAbstractButton::clicked, this, [this] { _screens.openKeyEditor(nullptr); });
  return header;
}

void MainPage::refresh() {
  const LocaleCustom &texts = _appState.localeCustom();
  _settingsButton->setAccessibleName(texts.text(QStringLiteral("a11ySettings")));
  _addButton->setAccessibleName(texts.text(QStringLiteral("a11yAddKey")));
  const int index = qBound(0, _appState.currentTab(), _tabs->count() - 1);
  if (index == 1 && _makeAboutTab) {
    const TabMaker make = std::exchange(_makeAboutTab, nullptr);
    if (std::unique_ptr<QWidget> tab = make()) {
      QWidget *placeholder = _tabs->widget(1);
      _tabs->insertWidget(1, tab.release());
      _tabs->removeWidget(placeholder);
      delete placeholder;
    }
  }
  _tabs->slideTo(index);
}

void MainPage::shown() { handleFirewallRules(); }

void MainPage::handleFirewallRules() {
  Screens *screens = &_screens;
  FirewallRules rules(screens->context().dll, screens->services().paths,
                      [screens](const QString &text) { screens->showError(text); });
  rules.handleFirewallRules();
  _firewallHandled = true;
  Q_EMIT firewallRulesDone();
}
