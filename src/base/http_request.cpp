#include "base/http_request.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace {

QString describe(QNetworkReply::NetworkError error) {
  const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
  return QStringLiteral("request failed (%1)").arg(QString::fromLatin1(name ? name : "UnknownNetworkError"));
}

struct DeleteLater {
  void operator()(QObject *object) const { object->deleteLater(); }
};

// Aborts `reply` when `timer` fires and remembers which limit it was. The timer belongs to the
// reply, so neither outlives the other.
void abortOnTimeout(QNetworkReply *reply, std::chrono::milliseconds limit, const char *what,
                    std::shared_ptr<QString> timedOut, QTimer **timerOut = nullptr) {
  if (limit.count() < 0) return;
  auto *timer = new QTimer(reply);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, reply, [reply, limit, what, timedOut] {
    *timedOut = QStringLiteral("%1 time limit of %2 ms reached").arg(QLatin1String(what), QString::number(limit.count()));
    reply->abort();
  });
  timer->start(limit);
  if (timerOut) *timerOut = timer;
}

}  // namespace

std::optional<nlohmann::ordered_json> HttpResponse::json() const {
  auto parsed = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

QCoro::Task<HttpResult> sendHttp(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb,
                                 QByteArray body, HttpLimits limits) {
  if (limits.receive.count() >= 0) request.setTransferTimeout(int(limits.receive.count()));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

  std::unique_ptr<QNetworkReply, DeleteLater> reply(
      verb == "GET" && body.isEmpty() ? manager->get(request) : manager->sendCustomRequest(request, verb, body));
  auto timedOut = std::make_shared<QString>();
  abortOnTimeout(reply.get(), limits.total, "total", timedOut);
  QTimer *sendTimer = nullptr;
  abortOnTimeout(reply.get(), limits.send, "send", timedOut, &sendTimer);
  if (sendTimer) {
    QObject::connect(reply.get(), &QNetworkReply::requestSent, sendTimer, &QTimer::stop);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, sendTimer, &QTimer::stop);
  }

  if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished();

  HttpResult result;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  // Every reply that carries a status is an answer, whatever Qt makes of the status (400, 407 and
  // 418 come with errors of their own); only a request we ended ourselves is not.
  if (status.isValid() && error != QNetworkReply::OperationCanceledError) {
    result.response = HttpResponse{status.toInt(), reply->readAll()};
  } else if (error == QNetworkReply::OperationCanceledError && !timedOut->isEmpty()) {
    result.error = *timedOut;
  } else if (error == QNetworkReply::OperationCanceledError && limits.receive.count() >= 0) {
    // The transfer time-out of the request ends it with the same code.
    result.error = QStringLiteral("receive time limit of %1 ms reached").arg(limits.receive.count());
  } else {
    result.error = describe(error == QNetworkReply::NoError ? QNetworkReply::ProtocolFailure : error);
  }
  co_return result;
}
