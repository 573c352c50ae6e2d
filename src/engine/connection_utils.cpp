/*
 * Helpers for the connection engine: finding free local ports for the cores, and HTTP calls to
 * local or probe addresses that bypass any system proxy. getRandomPort draws random ports from the
 * range and returns the first that is neither listed as taken nor refused by a trial listen on
 * 127.0.0.1. deleteConnections sends DELETE to the clash API's /connections/ and only logs the
 * outcome. checkConnection reports reachability as true only for a 204 answer.
 */
#include "engine/connection_utils.h"

#include "base/delete_later.h"
#include "base/http_request.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTcpServer>

// Same category name as the provider's, so one logging rule switches both files' debug output.
Q_LOGGING_CATEGORY(lcConnectionUtils, "kelmo.connection")

namespace utils {

namespace {
// Every port of the range drawn about ten times over: a busier machine than any real one.
constexpr int kMaxDraws = 10 * (kPortLast - kPortFirst + 1);
}  // namespace

std::optional<int> getRandomPort(QString *error, const QList<int> &taken) {
  // A draw of a taken port still counts, so the loop always ends after kMaxDraws tries.
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    // bounded's upper bound is exclusive; the +1 lets kPortLast itself be drawn.
    const int port = int(QRandomGenerator::global()->bounded(kPortFirst, kPortLast + 1));
    if (taken.contains(port)) continue;
    QTcpServer probe;
    // The probe closes when it leaves scope, so the returned port is free again for a core to
    // bind.
    if (probe.listen(QHostAddress::LocalHost, quint16(port))) return port;
  }
  if (error) *error = QStringLiteral("no free local port between %1 and %2").arg(QString::number(kPortFirst), QString::number(kPortLast));
  return std::nullopt;
}

namespace {

// The cores listen on 127.0.0.1: a system proxy, ours included, must never stand in between.
LaterPtr<QNetworkAccessManager> directClient() {
  LaterPtr<QNetworkAccessManager> client(new QNetworkAccessManager);
  client->setProxy(QNetworkProxy::NoProxy);
  return client;
}

HttpOptions silenceLimit(std::chrono::milliseconds limit) {
  HttpOptions options;
  // Only the receive limit is set; every other option keeps its default.
  options.limits.receive = limit;
  return options;
}

}  // namespace

QCoro::Task<> deleteConnections(std::optional<int> port, std::chrono::milliseconds limit) {
  if (!port) co_return;
  LaterPtr<QNetworkAccessManager> client = directClient();
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/connections/").arg(*port)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  const HttpResult result = co_await sendHttp(client.get(), request, "DELETE", {}, silenceLimit(limit));
  // No response means the request itself failed; an HTTP error status still arrives as a response
  // and is logged below.
  if (!result.response) {
    qCDebug(lcConnectionUtils).noquote() << "ERROR deleteConnections: " + result.error;
    co_return;
  }
  qCDebug(lcConnectionUtils).noquote() << "deleteConnections STATUS CODE: " + QString::number(result.response->statusCode);
  qCDebug(lcConnectionUtils).noquote() << "deleteConnections RESPONSE: " + QString::fromUtf8(result.response->body);
}

QCoro::Task<bool> checkConnection(QString url, std::chrono::milliseconds limit) {
  LaterPtr<QNetworkAccessManager> client = directClient();
  const HttpResult result = co_await sendHttp(client.get(), QNetworkRequest(QUrl(url)), "GET", {}, silenceLimit(limit));
  if (!result.response || !result.response->isSuccess()) {
    const QString error = result.response ? QStringLiteral("status %1").arg(result.response->statusCode) : result.error;
    qCDebug(lcConnectionUtils).noquote() << "ERROR _checkConnection: " + error;
    co_return false;
  }
  // Any other success code, such as 200, counts as no internet.
  co_return result.response->statusCode == 204;
}

}  // namespace utils
