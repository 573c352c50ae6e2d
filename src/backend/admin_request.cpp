#include "backend/admin_request.h"

#include "base/delete_later.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

QCoro::Task<HttpResult> adminRequest(QObject *owner, QByteArray method, QUrl url, QString accessCode,
                                     QByteArray body, std::chrono::milliseconds limit) {
  // Each request has a client of its own, so a stalled one never holds up the next. The owner holds
  // it, so nothing of the request outlives the owner.
  QPointer<QNetworkAccessManager> client = new QNetworkAccessManager(owner);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setRawHeader(QByteArrayLiteral("X-App-Secret"), accessCode.toUtf8());
  HttpOptions options;
  options.limits.total = limit;
  if (method != "POST") body.clear();
  HttpResult result = co_await sendHttp(client.data(), request, method, body, options);
  LaterPtr<QNetworkAccessManager> done(client.data());  // null when it went with its owner
  co_return result;
}
