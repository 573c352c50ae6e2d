#include "backend/qr_handover.h"

#include "backend/api.h"
#include "base/http_request.h"
#include "base/json.h"
#include "base/log.h"
#include "base/wakeup.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>

QrHandover::QrHandover(Api &api, Timing timing, QObject *parent)
    : QObject(parent), _api(api), _timing(timing), _qrSec(makeQrSec()), _abort(std::make_shared<HttpAbort>()) {}

QrHandover::~QrHandover() {
  // Dropped without stop() (its screen going): the exchange ends all the same.
  _stopped = true;
  _abort->abort();
}

QString QrHandover::makeQrSec() {
  // The identifier is all that stands between a handed-over key and whoever guesses it.
  QRandomGenerator *random = QRandomGenerator::system();
  const double first = random->generateDouble();
  const QDateTime now = QDateTime::currentDateTime();
  return makeQrSec(first, now, random->generateDouble());
}

QString QrHandover::makeQrSec(double first, const QDateTime &now, double second) {
  const auto shortest = [](double value) { return QString::number(value, 'f', QLocale::FloatingPointShortest); };
  const QString text = shortest(first) + now.toString(Qt::ISODateWithMs) + shortest(second);
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha512).toHex());
}

std::optional<QrHandover::HandedOverKey> QrHandover::readHandedOver(const QByteArray &body, QString *error) {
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

void QrHandover::stop() {
  if (_stopped) return;
  _stopped = true;
  _abort->abort();
  Q_EMIT stopping();
  _setStage(Stage::ended);
}

void QrHandover::_setStage(Stage stage) {
  if (_stage == stage) return;
  _stage = stage;
  Q_EMIT stageChanged(stage);
}

QCoro::Task<std::optional<QrHandover::HandedOverKey>> QrHandover::receive() {
  if (_stopped || _stage != Stage::idle) co_return std::nullopt;
  // Everything needed after a wait is taken now: the object may be gone by then.
  QPointer<QrHandover> self(this);
  Api &api = _api;
  const QString qrSec = _qrSec;
  const std::chrono::milliseconds interval = _timing.pollInterval;
  const std::shared_ptr<HttpAbort> abort = _abort;
  const auto going = [&self] { return !self || self->_stopped; };

  _setStage(Stage::registering);
  const std::optional<HttpResponse> registered = co_await api.newQrConnect(qrSec, abort.get());
  if (going()) co_return std::nullopt;
  if (!registered || registered->statusCode != 200) {
    self->_setStage(Stage::ended);
    co_return std::nullopt;
  }

  // One question at a time: the pause starts when the answer is in.
  std::optional<HttpResponse> answer;
  for (;;) {
    self->_setStage(Stage::polling);
    answer = co_await api.getQrConnect(qrSec, abort.get());
    if (going()) co_return std::nullopt;
    if (!answer || answer->statusCode != 425) break;
    self->_setStage(Stage::pausing);
    Wakeup pause;
    connect(self, &QrHandover::stopping, &pause, &Wakeup::done);
    connect(self, &QObject::destroyed, &pause, &Wakeup::done);
    pause.wakeAfter(interval);
    co_await pause;
    if (going()) co_return std::nullopt;
  }
  self->_setStage(Stage::ended);
  if (!answer || answer->statusCode != 200) co_return std::nullopt;

  QString error;
  std::optional<HandedOverKey> handedOver = readHandedOver(answer->body, &error);
  if (!handedOver) Log::log(QStringLiteral("Getting qr-connect error: ") + error + QStringLiteral("."));
  co_return handedOver;
}
