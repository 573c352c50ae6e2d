#include "backend/admin_request.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

QCoro::Task<AdminResponse> adminRequest(QByteArray method, QUrl url, QString accessCode, QByteArray body,
                                        std::chrono::milliseconds limit) {
  // Each request has a client of its own, so a stalled one never holds up the next.
  QNetworkAccessManager client;
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setRawHeader(QByteArrayLiteral("X-App-Secret"), accessCode.toUtf8());
  std::unique_ptr<QNetworkReply> reply(method == "POST" ? client.post(request, body) : client.get(request));

  AdminResponse response;
  const bool finished = co_await qCoro(reply.get()).waitForFinished(limit);
  if (!finished) {
    reply->abort();
    response.error = QStringLiteral("no answer within %1 ms").arg(limit.count());
    co_return response;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) {
    // No HTTP answer at all: refused, reset, TLS failure.
    response.error = reply->errorString();
    co_return response;
  }
  response.status = status.toInt();
  response.body = reply->readAll();
  co_return response;
}
