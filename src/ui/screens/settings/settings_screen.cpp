#include "ui/screens/settings/settings_screen.h"

#include "app/app_state.h"
#include "backend/app_version_provider.h"
#include "engine/connection_provider.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/my_button.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/my_setting.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/page_bar.h"
#include "ui/screens/settings/settings_section.h"
#include "ui/shell/screens.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kReturnPadding = 14;
}  // namespace

SettingsScreen::SettingsScreen(Screens &screens, AppState &appState, ConnectionProvider &connection,
                               AppVersionProvider &versions, QWidget *parent)
    : Screen(parent), _screens(screens), _appState(appState), _connection(connection), _versions(versions) {
  build();
  bind(_appState);
  bind(_connection);
  bind(_versions);
  refresh();
}

int SettingsScreen::columnWidth(int pageWidth) { return qBound(0, pageWidth - 2 * kMargin, kColumnMaximumWidth); }

QString SettingsScreen::localized(const char *key) const {
  return _appState.localeCustom().text(QLatin1String(key));
}

void SettingsScreen::build() {
  auto *page = new QVBoxLayout(this);
  // The page takes whatever size the window gives it; the column follows (see resizeEvent).
  page->setSizeConstraint(QLayout::SetNoConstraint);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  _bar = new PageBar(this);
  page->addWidget(_bar);
  connect(_bar, &PageBar::closeRequested, this, &SettingsScreen::closePage);

  _scroll = addPageScroll(page, kMargin, this);

  auto *content = new QWidget;
  auto *centring = new QHBoxLayout(content);
  centring->setContentsMargins(0, 0, 0, 0);
  centring->setSizeConstraint(QLayout::SetNoConstraint);
  _column = new QWidget(content);
  _column->setFixedWidth(columnWidth(width()));
  centring->addStretch(1);
  centring->addWidget(_column, 0, Qt::AlignTop);
  centring->addStretch(1);
  _scroll->setWidget(content);
  // The page's ground shows through (the scroll area fills its widget by default).
  content->setAutoFillBackground(false);

  auto *sections = new QVBoxLayout(_column);
  sections->setContentsMargins(0, 0, 0, 0);
  sections->setSpacing(kSectionSpacing);

  AppState *state = &_appState;
  QList<QWidget *> languageRows;
  for (qsizetype i = 0; i < state->localeCustom().locales().size(); ++i) {
    // The table is looked up when the row is picked.
    auto *row = new MySetting(QString(), false, [state, i] { state->changeLocale(state->localeCustom().locales().at(i)); });
    _languageRows << row;
    languageRows << row;
  }
  _languageSection = new SettingsSection(QString(), languageRows, Qt::AlignHCenter, _column);
  sections->addWidget(_languageSection);

  ConnectionProvider *connection = &_connection;
  for (const ConnectMode mode : {ConnectMode::vpn, ConnectMode::proxy})
    _modeRows << new MySetting(QString(), false, [connection, mode] { connection->changeConnectMode(mode); });
  _modeSection = new SettingsSection(QString(), QList<QWidget *>(_modeRows.begin(), _modeRows.end()), Qt::AlignHCenter, _column);
  sections->addWidget(_modeSection);

  AppVersionProvider *versions = &_versions;
  for (const bool receive : {true, false})
    _betaRows << new MySetting(QString(), false, [versions, receive] { versions->changeIsReseiveBetaVersion(receive); });
  _betaSection = new SettingsSection(QString(), QList<QWidget *>(_betaRows.begin(), _betaRows.end()), Qt::AlignLeft, _column);
  _returnBlock = new QWidget;
  auto *returnColumn = new QVBoxLayout(_returnBlock);
  returnColumn->setContentsMargins(kReturnPadding, 0, kReturnPadding, kReturnPadding);
  returnColumn->setSpacing(10);
  _returnText = new QLabel(_returnBlock);
  _returnText->setTextFormat(Qt::PlainText);
  _returnText->setWordWrap(true);
  applyTextStyle(*_returnText, usualBStyle());
  returnColumn->addWidget(_returnText);
  _returnButton = new MyButton(QString(), Palette::face, _returnBlock);
  returnColumn->addWidget(_returnButton, 0, Qt::AlignLeft);
  _returnBlock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _betaSection->addChild(_returnBlock);
  sections->addWidget(_betaSection);

  for (const bool enabled : {true, false})
    _autorunRows << new MySetting(QString(), false, [this, enabled] { changeAutostart(enabled); });
  _autorunSection =
      new SettingsSection(QString(), QList<QWidget *>(_autorunRows.begin(), _autorunRows.end()), Qt::AlignHCenter, _column);
  sections->addWidget(_autorunSection);

  auto *diagnosticsBlock = new QWidget;
  auto *diagnosticsColumn = new QVBoxLayout(diagnosticsBlock);
  diagnosticsColumn->setContentsMargins(kReturnPadding, kReturnPadding, kReturnPadding, kReturnPadding);
  _diagnosticsButton = new MyButton(QString(), Palette::face, diagnosticsBlock);
  diagnosticsColumn->addWidget(_diagnosticsButton, 0, Qt::AlignLeft);
  diagnosticsBlock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _diagnosticsSection = new SettingsSection(QString(), {diagnosticsBlock}, Qt::AlignLeft, _column);
  sections->addWidget(_diagnosticsSection);
  sections->addStretch(1);
  connect(_returnButton, &QAbstractButton::clicked, this, &SettingsScreen::returnToStable);
  connect(_diagnosticsButton, &QAbstractButton::clicked, this, [this] { _screens.openDiagnostics(); });
}

void SettingsScreen::refresh() {
  const LocaleCustom &locale = _appState.localeCustom();
  _bar->closeButton()->setAccessibleName(localized("close"));
  _languageSection->setTitle(localized("settingLanguage"));
  for (qsizetype i = 0; i < _languageRows.size(); ++i) {
    const LocaleTable &table = locale.locales().at(i);
    // Each language under its own name, in every language.
    _languageRows[i]->setLabel(locale.localeName(table));
    _languageRows[i]->setChecked(locale.currentLocale() == table);
  }

  _modeSection->setTitle(localized("connectMode"));
  const ConnectMode mode = _connection.connectMode();
  _modeRows[0]->setLabel(localized("connectVpnMode"));
  _modeRows[0]->setChecked(mode == ConnectMode::vpn);
  _modeRows[1]->setLabel(localized("connectProxyMode"));
  _modeRows[1]->setChecked(mode == ConnectMode::proxy);

  const AppVersionProvider &versions = _versions;
  _betaSection->setTitle(localized("betaTesting"));
  _betaRows[0]->setLabel(localized("receiveBeta"));
  _betaRows[0]->setChecked(versions.isReceiveBetaVersion());
  _betaRows[1]->setLabel(localized("notReceiveBeta"));
  _betaRows[1]->setChecked(!versions.isReceiveBetaVersion());
  _returnText->setText(localized("betaVersionReturn"));
  _returnButton->setCaption(localized("return"));
  _returnBlock->setVisible(versions.hasReverseToStable());

  _autorunSection->setTitle(localized("autorun"));
  const bool autostart = _appState.autostartEnabled();
  _autorunRows[0]->setLabel(localized("on"));
  _autorunRows[0]->setChecked(autostart);
  _autorunRows[1]->setLabel(localized("off"));
  _autorunRows[1]->setChecked(!autostart);

  _diagnosticsSection->setTitle(localized("diagnostics"));
  _diagnosticsButton->setCaption(localized("diagnosticsShowLogs"));
}

void SettingsScreen::changeAutostart(bool enabled) {
  if (enabled == _appState.autostartEnabled()) return;
  const QString error = _appState.changeAutostart(enabled);
  if (!error.isEmpty()) _screens.showError(localized("autorunFailed").arg(error));
}

void SettingsScreen::returnToStable() {
  // Read at the press: the record may have gone since the page was drawn.
  const std::optional<AppVersion> &old = _versions.oldVersion();
  if (!old) return;
  if (const std::optional<UpdateLink> link = old->firstLink()) _screens.openUpdateDialog(*link);
}

void SettingsScreen::closePage() { close(); }

void SettingsScreen::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::pageBackground);
}

void SettingsScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _column->setFixedWidth(columnWidth(width()));
}
