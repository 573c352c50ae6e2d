#include "engine/connection_utils.h"

#include "base/delete_later.h"

#include <QCoroNetworkReply>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>

Q_LOGGING_CATEGORY(lcConnectionUtils, "kelmo.connection")

namespace utils {

namespace {
// Every port of the range drawn about ten times over: a busier machine than any real one.
constexpr int kMaxDraws = 10 * (kPortLast - kPortFirst + 1);
}  // namespace

std::optional<int> getRandomPort(QString *error, const QList<int> &taken) {
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    const int port = int(QRandomGenerator::global()->bounded(kPortFirst, kPortLast + 1));
    if (taken.contains(port)) continue;
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, quint16(port))) return port;
  }
  if (error) *error = QStringLiteral("no free local port between %1 and %2").arg(QString::number(kPortFirst), QString::number(kPortLast));
  return std::nullopt;
}

QCoro::Task<> deleteConnections(std::optional<int> port, std::chrono::milliseconds limit) {
  if (!port) co_return;
  LaterPtr<QNetworkAccessManager> manager(new QNetworkAccessManager);
  manager->setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/connections/").arg(*port)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setTransferTimeout(int(limit.count()));
  LaterPtr<QNetworkReply> reply(manager->deleteResource(request));
  co_await reply.get();
  if (reply->error() != QNetworkReply::NoError &&
      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull()) {
    qCDebug(lcConnectionUtils).noquote() << "ERROR deleteConnections: " + reply->errorString();
    co_return;
  }
  qCDebug(lcConnectionUtils).noquote()
      << "deleteConnections STATUS CODE: " + reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString();
  qCDebug(lcConnectionUtils).noquote() << "deleteConnections RESPONSE: " + QString::fromUtf8(reply->readAll());
}

QCoro::Task<bool> checkConnection(QString url, std::chrono::milliseconds limit) {
  LaterPtr<QNetworkAccessManager> manager(new QNetworkAccessManager);
  manager->setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest request{QUrl(url)};
  request.setTransferTimeout(int(limit.count()));
  LaterPtr<QNetworkReply> reply(manager->get(request));
  co_await reply.get();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError) {
    qCDebug(lcConnectionUtils).noquote() << "ERROR _checkConnection: " + reply->errorString();
    co_return false;
  }
  co_return status == 204;
}

}  // namespace utils
