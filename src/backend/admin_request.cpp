#include "backend/admin_request.h"

#include "base/wakeup.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

QCoro::Task<AdminResponse> adminRequest(QObject *owner, QByteArray method, QUrl url, QString accessCode,
                                        QByteArray body, std::chrono::milliseconds limit) {
  // Each request has a client of its own, so a stalled one never holds up the next. The owner
  // holds it, so nothing of the request outlives the owner.
  QPointer<QNetworkAccessManager> client = new QNetworkAccessManager(owner);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setRawHeader(QByteArrayLiteral("X-App-Secret"), accessCode.toUtf8());
  QNetworkReply *reply = method == "POST" ? client->post(request, body) : client->get(request);

  AdminResponse response;
  const bool finished = co_await waitForReply(reply, limit);
  if (!client) {
    response.error = QStringLiteral("the request was dropped");
    co_return response;
  }
  if (!finished) {
    response.error = QStringLiteral("no answer within %1 ms").arg(limit.count());
  } else if (const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); !status.isValid()) {
    // No HTTP answer at all: refused, reset, TLS failure.
    response.error = reply->errorString();
  } else {
    response.status = status.toInt();
    response.body = reply->readAll();
  }
  client->deleteLater();  // aborts the reply if it is still running
  co_return response;
}
