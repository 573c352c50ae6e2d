// Extraction of a key from what the user pasted, with the download of subscription links.
#include "keys/vpn_key_new.h"

#include "base/delete_later.h"
#include "base/http_request.h"
#include "base/settings.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

// Pasted text up to this many characters is extracted at once: a few hundred links, a millisecond.
constexpr qsizetype kPastedAtOnceLimit = 64 * 1024;

void extractError(const QString &error) { qCDebug(lcKeys).noquote() << QStringLiteral("extractFrom error: ") + error; }

// One download attempt. A status outside 200–299 is a failure, as for any other error.
QCoro::Task<std::optional<HttpResponse>> download(QUrl url, std::chrono::milliseconds limit,
                                                  std::shared_ptr<HttpAbort> abort) {
  LaterPtr<QNetworkAccessManager> client(new QNetworkAccessManager);  // see delete_later.h
  HttpOptions options;
  options.limits.total = limit;
  options.abort = abort.get();
  HttpResult result = co_await sendHttp(client.get(), QNetworkRequest(url), "GET", {}, options);
  if (!result.response) {
    extractError(result.error);
    co_return std::nullopt;
  }
  if (!result.response->isSuccess()) {
    extractError(QStringLiteral("server replied with status %1").arg(result.response->statusCode));
    co_return std::nullopt;
  }
  co_return result.response;
}

}  // namespace

VpnKeyNew::ExtractOptions VpnKeyNew::ExtractOptions::from(const Settings &settings) {
  return ExtractOptions{settings.subscriptionMirrorHosts};
}

QCoro::Task<std::optional<VpnKeyNew>> VpnKeyNew::extractFrom(QString text, ExtractOptions options) {
  if (text.size() < 8) {
    extractError(QStringLiteral("RangeError: the text is shorter than 8 characters"));
    co_return std::nullopt;
  }
  if (!text.startsWith(QLatin1String("https://"))) {
    // A long paste (a Base64 body of thousands of links) is decoded and parsed off this thread.
    if (text.size() < kPastedAtOnceLimit) co_return extractFromText(std::move(text), std::nullopt);
    QFuture<std::optional<VpnKeyNew>> extraction =
        QtConcurrent::run([text = std::move(text)]() mutable { return extractFromText(std::move(text), std::nullopt); });
    co_return co_await extraction;
  }

  const QUrl link(text);
  if (!link.isValid() || link.host().isEmpty()) {
    extractError(QStringLiteral("FormatException: the subscription link is not a valid address"));
    co_return std::nullopt;
  }
  std::optional<HttpResponse> response;
  if (isKelmoKey(text)) {
    // The service's own links are never fetched from their own host: its mirrors stand in for it.
    for (const QString &host : options.subscriptionMirrorHosts) {
      QUrl mirror = link;
      mirror.setHost(host);
      response = co_await download(mirror, options.attemptLimit, options.abort);
      if (response || (options.abort && options.abort->isAborted())) break;
    }
  } else {
    response = co_await download(link, options.attemptLimit, options.abort);
  }
  if (!response || response->statusCode != 200) co_return std::nullopt;
  // Off this thread: a subscription of many thousand entries takes long to decode and parse. The body
  // goes as soon as it is text, and the text as soon as it is decoded (extractFromText): a large
  // subscription's are tens of megabytes each.
  QFuture<std::optional<VpnKeyNew>> extraction =
      QtConcurrent::run([body = std::exchange(response->body, QByteArray()), link = text]() mutable {
        return extractFromText(QString::fromUtf8(std::exchange(body, QByteArray())), link);
      });
  co_return co_await extraction;
}
