#include "ui/screens/qr/qr_adding_key_screen.h"

#include "app/app_state.h"
#include "base/http_request.h"
#include "base/json.h"
#include "base/log.h"
#include "base/wakeup.h"
#include "keys/vpn_keys_provider.h"
#include "ui/dialogs/form_header.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/palette.h"
#include "ui/kit/qr_code_view.h"
#include "ui/kit/text_styles.h"
#include "ui/shell/main_window.h"
#include "ui/kit/page_bar.h"
#include "ui/kit/picture.h"
#include "ui/shell/view_dialogs.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

QrAddingKeyScreen::QrAddingKeyScreen(ViewContext &context, Timing timing, QWidget *parent)
    : QWidget(parent),
      _context(context),
      _timing(timing),
      _qrSec(makeQrSec()),
      _abort(std::make_shared<HttpAbort>()) {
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
  _code = new QrCodeView(_qrSec.toUtf8(), kQrSide, panel);
  _code->setAccessibleName(QStringLiteral("QR code"));
  body->addWidget(_code, 0, Qt::AlignHCenter);
  column->addLayout(body);

  connect(&_context.appState, &AppState::changed, this, &QrAddingKeyScreen::refresh);
  refresh();
}

QrAddingKeyScreen::~QrAddingKeyScreen() {
  // A page dropped without closeScreen (the window going) ends its exchange all the same.
  if (_stage != Stage::closed) {
    _stage = Stage::closed;
    _abort->abort();
  }
}

QrAddingKeyScreen *QrAddingKeyScreen::open(ViewContext &context, Timing timing) {
  auto page = std::make_unique<QrAddingKeyScreen>(context, timing);
  QrAddingKeyScreen *shown = page.get();
  // The control that opened the page goes out of sight: its focus does not pass to the new page.
  if (QWidget *focused = context.window.focusWidget()) focused->clearFocus();
  context.window.push(std::move(page));
  return shown;
}

QString QrAddingKeyScreen::makeQrSec() {
  // The identifier is all that stands between a handed-over key and whoever guesses it.
  QRandomGenerator *random = QRandomGenerator::system();
  const double first = random->generateDouble();
  const QDateTime now = QDateTime::currentDateTime();
  return makeQrSec(first, now, random->generateDouble());
}

QString QrAddingKeyScreen::makeQrSec(double first, const QDateTime &now, double second) {
  const auto shortest = [](double value) { return QString::number(value, 'f', QLocale::FloatingPointShortest); };
  const QString text = shortest(first) + now.toString(Qt::ISODateWithMs) + shortest(second);
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha512).toHex());
}

std::optional<QrAddingKeyScreen::HandedOverKey> QrAddingKeyScreen::readHandedOver(const QByteArray &body,
                                                                                  QString *error) {
  const Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    *error = QStringLiteral("the answer is not a JSON object");
    return std::nullopt;
  }
  HandedOverKey key;
  for (const auto &[member, target] : {std::pair{"key_value", &key.value}, std::pair{"key_name", &key.name}}) {
    const auto found = parsed.find(member);
    if (found == parsed.end()) {
      *error = QLatin1String(member) + QStringLiteral(" is missing");
      return std::nullopt;
    }
    if (!found->is_string()) {
      *error = QLatin1String(member) + QStringLiteral(" is not a text but ") + QLatin1String(found->type_name());
      return std::nullopt;
    }
    *target = QString::fromStdString(found->get<std::string>());
  }
  return key;
}

void QrAddingKeyScreen::refresh() {
  const LocaleCustom &locale = _context.appState.localeCustom();
  _header->setTitle(locale.text(QStringLiteral("addingKey")));
  _description->setText(locale.text(QStringLiteral("qrAddingKeyDescr")));
}

void QrAddingKeyScreen::closeScreen() {
  if (_stage == Stage::closed) return;
  _setStage(Stage::closed);
  _abort->abort();
  Q_EMIT closing();
  MainWindow &window = _context.window;
  if (window.topPage() == this) {
    window.pop();
  } else {
    hide();
    deleteLater();
  }
}

void QrAddingKeyScreen::_closeWithError(const char *key) {
  ViewContext &context = _context;
  const QString text = context.appState.localeCustom().text(QLatin1String(key));
  closeScreen();
  showErrorText(context, text);
}

void QrAddingKeyScreen::_setStage(Stage stage) {
  if (_stage == stage) return;
  _stage = stage;
  Q_EMIT stageChanged(stage);
}

void QrAddingKeyScreen::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::pageBackground);
  if (_stage != Stage::waiting) return;
  _setStage(Stage::registering);
  // The exchange starts once the first frame with the code is on screen.
  QTimer::singleShot(0, this, [this] { _exchange(); });
}

QCoro::Task<> QrAddingKeyScreen::_exchange() {
  // Everything the exchange needs after a wait is taken now: the page may be gone by then.
  QPointer<QrAddingKeyScreen> self(this);
  ViewContext &context = _context;
  Api &api = context.appState.api();
  const QString qrSec = _qrSec;
  const std::chrono::milliseconds interval = _timing.pollInterval;
  const std::shared_ptr<HttpAbort> abort = _abort;

  const std::optional<HttpResponse> registered = co_await api.newQrConnect(qrSec, abort.get());
  if (!self || !self->isOpen()) co_return;
  if (!registered || registered->statusCode != 200) {
    self->_closeWithError("newQrConnectError");
    co_return;
  }

  // One question at a time: the pause starts when the answer is in.
  std::optional<HttpResponse> answer;
  for (;;) {
    self->_setStage(Stage::polling);
    answer = co_await api.getQrConnect(qrSec, abort.get());
    if (!self || !self->isOpen()) co_return;
    if (!answer || answer->statusCode != 425) break;
    self->_setStage(Stage::pausing);
    Wakeup pause;
    connect(self, &QrAddingKeyScreen::closing, &pause, &Wakeup::done);
    connect(self, &QObject::destroyed, &pause, &Wakeup::done);
    pause.wakeAfter(interval);
    co_await pause;
    if (!self || !self->isOpen()) co_return;
  }
  if (!answer || answer->statusCode != 200) {
    self->_closeWithError("newQrConnectError");
    co_return;
  }

  self->_setStage(Stage::receiving);
  QString error;
  const std::optional<HandedOverKey> handedOver = readHandedOver(answer->body, &error);
  if (!handedOver) {
    Log::log(QStringLiteral("Getting qr-connect error: ") + error + QStringLiteral("."));
    self->_closeWithError("newQrConnectError");
    co_return;
  }
  if (!VpnKeyNew::isKelmoKey(handedOver->value)) {
    const std::optional<bool> goOn = co_await askAlienKey(context);
    if (!self || !self->isOpen()) co_return;
    if (goOn != true) {
      // Not taken: the page stays, idle, until the user closes it.
      self->_setStage(Stage::stopped);
      co_return;
    }
  }
  std::optional<VpnKeyNew> key = co_await VpnKeyNew::extractFrom(handedOver->value, context.extract);
  if (!self || !self->isOpen()) co_return;
  if (!key) {
    self->_closeWithError("invalidKey");
    co_return;
  }
  key->title = handedOver->name;
  // A subscription that is stored already is not added twice; the page closes all the same.
  context.vpnKeysProvider.addKey(std::make_shared<VpnKeyNew>(std::move(*key)));
  self->closeScreen();
}
