#include "ui/screens/qr/qr_adding_key_screen.h"

#include "app/app_state.h"
#include "backend/qr_handover.h"
#include "keys/vpn_keys_provider.h"
#include "ui/dialogs/form_header.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/page_bar.h"
#include "ui/kit/palette.h"
#include "ui/kit/picture.h"
#include "ui/kit/qr_code_view.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/text_styles.h"
#include "ui/shell/screens.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

QrAddingKeyScreen::QrAddingKeyScreen(Screens &screens, AppState &appState, VpnKeysProvider &keys, Timing timing,
                                     QWidget *parent)
    : Screen(parent),
      _screens(screens),
      _appState(appState),
      _keys(keys),
      _handover(new QrHandover(appState.api(), QrHandover::Timing{timing.pollInterval}, this)) {
  auto *page = new QVBoxLayout(this);
  page->setSizeConstraint(QLayout::SetNoConstraint);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  _bar = new PageBar(this);
  page->addWidget(_bar);
  connect(_bar, &PageBar::closeRequested, this, &QrAddingKeyScreen::closeScreen);

  QScrollArea *scroll = addPageScroll(page, kMargin, this);

  auto *content = new QWidget;
  auto *contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  // As wide as the place allows up to the card's greatest width, centred.
  auto *cardRow = new QHBoxLayout;
  auto *card = new QWidget(content);
  cardRow->addStretch(1);
  cardRow->addWidget(card, 1000);
  cardRow->addStretch(1);
  contentColumn->addLayout(cardRow);
  contentColumn->addStretch(1);
  scroll->setWidget(content);
  // The page's ground shows through (the scroll area fills its widget by default).
  content->setAutoFillBackground(false);

  BevelPanel *panel = BevelPanel::fill(card, kCardMaximumWidth);
  QVBoxLayout *column = panel->column();
  _header = new FormHeader(QString(), QString(), 0, false, false, QString(), panel);
  column->addWidget(_header);
  auto *body = new QVBoxLayout;
  body->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
  body->setSpacing(kCardPadding);
  _description = new QLabel(panel);
  _description->setTextFormat(Qt::PlainText);
  _description->setWordWrap(true);
  _description->setAlignment(Qt::AlignJustify | Qt::AlignTop);
  applyTextStyle(*_description, withoutKeysStyle());
  body->addWidget(_description);
  _code = new QrCodeView(_handover->qrSec().toUtf8(), kQrSide, panel);
  body->addWidget(_code, 0, Qt::AlignHCenter);
  column->addLayout(body);

  connect(_handover, &QrHandover::stageChanged, this, [this](QrHandover::Stage stage) {
    switch (stage) {
      case QrHandover::Stage::registering: _setStage(Stage::registering); break;
      case QrHandover::Stage::polling: _setStage(Stage::polling); break;
      case QrHandover::Stage::pausing: _setStage(Stage::pausing); break;
      default: break;
    }
  });
  connect(this, &Screen::closeRequested, this, [this] {
    // Closing the page ends the questions at once.
    _setStage(Stage::closed);
    _handover->stop();
  });
  bind(_appState);
  refresh();
}

QrAddingKeyScreen::~QrAddingKeyScreen() = default;

const QString &QrAddingKeyScreen::qrSec() const { return _handover->qrSec(); }

void QrAddingKeyScreen::refresh() {
  const LocaleCustom &locale = _appState.localeCustom();
  _header->setTitle(locale.text(QStringLiteral("addingKey")));
  _description->setText(locale.text(QStringLiteral("qrAddingKeyDescr")));
  _code->setAccessibleName(locale.text(QStringLiteral("a11yQrCode")));
  _bar->closeButton()->setAccessibleName(locale.text(QStringLiteral("close")));
}

void QrAddingKeyScreen::closeScreen() { close(); }

void QrAddingKeyScreen::_closeWithError(const char *key) {
  Screens &screens = _screens;
  const QString text = _appState.localeCustom().text(QLatin1String(key));
  close();
  screens.showError(text);
}

void QrAddingKeyScreen::_setStage(Stage stage) {
  if (_stage == stage || _stage == Stage::closed) return;
  _stage = stage;
  Q_EMIT stageChanged(stage);
}

void QrAddingKeyScreen::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::pageBackground);
}

void QrAddingKeyScreen::shown() {
  // The exchange starts once the first frame with the code is on screen.
  if (_stage == Stage::waiting) _exchange();
}

QCoro::Task<> QrAddingKeyScreen::_exchange() {
  // Everything needed after a wait is taken now: the page may be gone by then.
  QPointer<QrAddingKeyScreen> self(this);
  Screens &screens = _screens;
  VpnKeysProvider &keys = _keys;
  QrHandover *handover = _handover;

  const std::optional<QrHandover::HandedOverKey> handedOver = co_await handover->receive();
  if (!self || !self->isOpen()) co_return;
  if (!handedOver) {
    self->_closeWithError("newQrConnectError");
    co_return;
  }

  // The service has given the key out: from here on it is the user's, whatever becomes of the page.
  self->_setStage(Stage::receiving);
  if (!VpnKeyNew::isKelmoKey(handedOver->value)) {
    const std::optional<bool> goOn = co_await screens.askAlienKey();
    if (goOn != true) {
      // Not taken: the page stays, idle, until the user closes it.
      if (self) self->_setStage(Stage::stopped);
      co_return;
    }
  }
  const bool added = co_await keys.addFromText(handedOver->value, handedOver->name);
  if (self) self->close();
  if (!added) screens.showError(screens.texts().text(QStringLiteral("invalidKey")));
}
