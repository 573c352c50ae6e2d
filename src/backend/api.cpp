#include "backend/api.h"

#include "base/delete_later.h"
#include "base/settings.h"
#include "base/wakeup.h"

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>

#include <memory>

Q_LOGGING_CATEGORY(lcApi, "kelmo.api")

namespace {

QNetworkRequest jsonRequest(const QUrl &url) {
  QNetworkRequest request(url);
  request.setRawHeader("Accept", "application/json");
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  return request;
}

HttpOptions totalLimit(std::chrono::milliseconds limit) {
  HttpOptions options;
  options.limits.total = limit;
  return options;
}

QByteArray body(std::initializer_list<std::pair<const char *, QString>> members) {
  Json object = Json::object();
  for (const auto &[name, value] : members) object[name] = value.toStdString();
  return QByteArray::fromStdString(object.dump());
}

// The shared end of a race: the first answer decides; the jobs report here.
class Race : public QObject {
  Q_OBJECT
 public:
  explicit Race(int jobs) : pending(jobs) {}
  std::optional<HttpResponse> result;
  int pending;

  void report(std::optional<HttpResponse> response) {
    --pending;
    if (decided) return;
    if (response) {
      decided = true;
      result = std::move(response);
      Q_EMIT done();
    } else if (pending == 0) {
      // Every job failed: nothing can come any more.
      decided = true;
      Q_EMIT done();
    }
  }
  bool decided = false;

 Q_SIGNALS:
  void done();
};

// One job of a race: a fresh client for one base URL.
QCoro::Task<> raceJob(std::shared_ptr<Race> race, QUrl url, QByteArray payload, std::chrono::milliseconds limit,
                      HttpAbort *abort) {
  LaterPtr<QNetworkAccessManager> client(new QNetworkAccessManager);  // see delete_later.h
  HttpOptions options = totalLimit(limit);
  options.abort = abort;
  HttpResult result = co_await sendHttp(client.get(), jsonRequest(url), "POST", payload, options);
  race->report(std::move(result.response));
}

}  // namespace

Api::Api(const Settings &settings) : Api(settings, Timing{}) {}

Api::Api(const Settings &settings, Timing timing)
    : _apiBaseUrls(settings.apiBaseUrls),
      _qrAccessCode(settings.qrAccessCode),
      _listAccessCode(settings.listAccessCode),
      _timing(timing),
      _listClientBaseUrl(_apiBaseUrls.value(0)) {}

QUrl Api::endpoint(const QString &baseUrl, const QString &path) {
  if (baseUrl.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/'))) return QUrl(baseUrl + path.sliced(1));
  return QUrl(baseUrl + path);
}

QCoro::Task<std::optional<HttpResponse>> Api::newQrConnect(QString qrSec, HttpAbort *abort) {
  return _race(QString::fromLatin1(kNewQrConnect), body({{"qr_sec", qrSec}, {"secret_code", _qrAccessCode}}), abort);
}

QCoro::Task<std::optional<HttpResponse>> Api::getQrConnect(QString qrSec, HttpAbort *abort) {
  return _race(QString::fromLatin1(kGetQrConnect), body({{"qr_sec", qrSec}, {"secret_code", _qrAccessCode}}), abort);
}

QCoro::Task<std::optional<HttpResponse>> Api::_race(QString path, QByteArray payload, HttpAbort *abort) {
  auto state = std::make_shared<Race>(int(_apiBaseUrls.size()));
  if (_apiBaseUrls.isEmpty()) co_return std::nullopt;
  // All jobs start before any is awaited (the abort handle is only read as they start); those still
  // running after the race is decided run on and report to nobody. An abort ends them all, and with
  // them the race.
  for (const QString &baseUrl : _apiBaseUrls) raceJob(state, endpoint(baseUrl, path), payload, _timing.race, abort);
  if (!state->decided) {
    Wakeup wakeup;
    QObject::connect(state.get(), &Race::done, &wakeup, &Wakeup::done);
    wakeup.wakeAfter(_timing.race);
    co_await wakeup;
  }
  co_return state->result;
}

QCoro::Task<std::optional<HttpResponse>> Api::getAllowedSni() {
  const QByteArray payload = body({{"secret_code", _listAccessCode}});
  for (_baseUrlIndex = 0; _baseUrlIndex < 3; ++_baseUrlIndex) {
    _listClientBaseUrl = QUrl(_apiBaseUrls.value(_baseUrlIndex));
    HttpOptions options;
    options.limits.send = _timing.sniSend;
    options.limits.receive = _timing.sniReceive;
    HttpResult result = co_await sendHttp(
        &_listClient, jsonRequest(endpoint(_apiBaseUrls.value(_baseUrlIndex), QString::fromLatin1(kGetAllowedSni))),
        "POST", payload, options);
    if (result.response) co_return result.response;
    qCDebug(lcApi).noquote() << QStringLiteral("SNIS RESPONSE: ") + result.error;
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<HttpResponse>> Api::getAllowedDomains(QStringList apiBaseUrls, QString listAccessCode,
                                                                std::chrono::milliseconds tryLimit) {
  const QByteArray payload = body({{"secret_code", listAccessCode}});
  for (const QString &baseUrl : apiBaseUrls) {
    LaterPtr<QNetworkAccessManager> client(new QNetworkAccessManager);  // see delete_later.h
    HttpResult result = co_await sendHttp(client.get(), jsonRequest(endpoint(baseUrl, QString::fromLatin1(kGetAllowedDomain))),
                                          "POST", payload, totalLimit(tryLimit));
    if (result.response) co_return result.response;
  }
  co_return std::nullopt;
}

#include "api.moc"

