#include "base/http_request.h"

#include <algorithm>

#include "base/delete_later.h"
#include "base/wakeup.h"

#include <QIODevice>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

QString describe(QNetworkReply::NetworkError error) {
  const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
  return QStringLiteral("request failed (%1)").arg(QString::fromLatin1(name ? name : "UnknownNetworkError"));
}

// Qt turns an HTTP error status into an error code of its own, and which code it picks varies
// (400 and 418 become protocol errors, 407 a proxy error): with a status at hand, only these codes
// say that the exchange itself failed, so that what arrived is no whole answer: the network layer
// (a connection that broke off, our own abort), the connection to a proxy, and an answer that could
// not be read.
bool exchangeFailed(QNetworkReply::NetworkError error) {
  if (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError) return true;
  switch (error) {
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolFailure:
      return true;
    default:
      return false;
  }
}

// The length of the body to expect, or 0 when the answer does not give it: no content-length, or
// a compressed body (Qt delivers it decoded) whose length on the wire says nothing about the bytes
// delivered.
qint64 expectedLength(const QNetworkReply *reply) {
  const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
  if (!encoding.isEmpty() && encoding != "identity") return 0;
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  return length.isValid() ? length.toLongLong() : 0;
}

bool isSuccessStatus(const QNetworkReply *reply) {
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  return status >= 200 && status <= 299;
}

// Aborts `reply` when `limit` has passed and says which limit it was. The timer belongs to the reply,
// so neither outlives the other.
QTimer *abortAfter(QNetworkReply *reply, std::chrono::milliseconds limit, const char *what,
                   std::shared_ptr<QString> reason) {
  if (limit.count() < 0) return nullptr;
  auto *timer = new QTimer(reply);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, reply, [reply, limit, what, reason] {
    *reason = QStringLiteral("%1 time limit of %2 ms reached").arg(QLatin1String(what), QString::number(limit.count()));
    reply->abort();
  });
  timer->start(limit);
  return timer;
}

// The most a body kept in memory reserves ahead of what arrived: a length is only the peer's word.
constexpr qint64 kReserveLimit = 64 * 1024 * 1024;
// The most the network thread holds for a reply before this thread took it: what arrived is handed
// over in pieces of about this size, each a short copy, instead of megabytes at once.
constexpr qint64 kReplyBuffer = 256 * 1024;

// Moves what has arrived of a 2xx body into the sink, or keeps it for the response.
class BodyReader {
 public:
  BodyReader(QNetworkReply *reply, const HttpOptions &options, std::shared_ptr<QString> reason)
      : _reply(reply), _sink(options.bodySink), _progress(options.progress), _reason(std::move(reason)) {}

  void read() {
    if (!_reply->isOpen()) return;  // aborted
    const QByteArray piece = _reply->readAll();
    if (piece.isEmpty()) return;
    if (!_sink || !isSuccessStatus(_reply)) {
      // Room for the whole body at once when its length is known: a subscription's can be
      // megabytes, and growing by doubling copies it over and over on this thread.
      if (_kept.isEmpty()) _kept.reserve(std::clamp<qint64>(expectedLength(_reply), piece.size(), kReserveLimit));
      _kept.append(piece);
      if (!_sink) report(piece.size());
      return;
    }
    if (_sink->write(piece) != piece.size()) {
      *_reason = QStringLiteral("the body could not be written: ") + _sink->errorString();
      _reply->abort();
      return;
    }
    report(piece.size());
  }

  QByteArray takeKept() { return std::exchange(_kept, {}); }

 private:
  void report(qint64 size) {
    _received += size;
    if (_progress) _progress(_received, expectedLength(_reply));
  }

  QNetworkReply *_reply;
  QIODevice *_sink;
  std::function<void(qint64, qint64)> _progress;
  std::shared_ptr<QString> _reason;
  QByteArray _kept;
  qint64 _received = 0;
};

}  // namespace

void HttpAbort::abort() {
  _aborted = true;
  Q_EMIT aborted();
}

QByteArray HttpResponse::header(const QByteArray &name) const {
  for (const Header &header : headers)
    if (header.first.compare(name, Qt::CaseInsensitive) == 0) return header.second;
  return {};
}

std::optional<Json> HttpResponse::json() const {
  auto parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

QCoro::Task<HttpResult> sendHttp(QNetworkAccessManager *client, QNetworkRequest request, QByteArray verb,
                                 QByteArray body, HttpOptions options) {
  HttpResult result;
  if (options.abort && options.abort->isAborted()) {
    result.error = QStringLiteral("aborted");
    co_return result;
  }
  const HttpLimits &limits = options.limits;
  if (limits.receive.count() >= 0) request.setTransferTimeout(int(limits.receive.count()));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

  LaterPtr<QNetworkReply> reply(verb == "GET" && body.isEmpty() ? client->get(request)
                                                                : client->sendCustomRequest(request, verb, body));
  // The client takes its replies with it when it goes.
  QPointer<QNetworkReply> alive(reply.get());
  auto reason = std::make_shared<QString>();  // why the request was cut short, if it was
  abortAfter(reply.get(), limits.total, "total", reason);
  if (QTimer *sendTimer = abortAfter(reply.get(), limits.send, "send", reason)) {
    QObject::connect(reply.get(), &QNetworkReply::requestSent, sendTimer, &QTimer::stop);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, sendTimer, &QTimer::stop);
  }
  QMetaObject::Connection aborting;
  if (options.abort) {
    aborting = QObject::connect(options.abort, &HttpAbort::aborted, reply.get(), [raw = reply.get(), reason] {
      *reason = QStringLiteral("aborted");
      raw->abort();
    });
  }
  reply->setReadBufferSize(kReplyBuffer);
  auto reader = std::make_shared<BodyReader>(reply.get(), options, reason);
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [reader] { reader->read(); });

  co_await waitForReply(reply.get(), std::chrono::milliseconds(-1));
  if (!alive) {
    reply.release();
    result.error = QStringLiteral("the request was dropped");
    co_return result;
  }
  QObject::disconnect(aborting);

  const QNetworkReply::NetworkError error = reply->error();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (error == QNetworkReply::OperationCanceledError && !reason->isEmpty()) {
    result.error = *reason;
  } else if (error == QNetworkReply::OperationCanceledError && limits.receive.count() >= 0) {
    // The request's own transfer time-out ends it with the same code.
    result.error = QStringLiteral("receive time limit of %1 ms reached").arg(limits.receive.count());
  } else if (status.isValid() && !exchangeFailed(error)) {
    // Every reply that carries a status is an answer, whatever Qt makes of the status.
    reader->read();  // what arrived with the end
    if (!reason->isEmpty()) {
      result.error = *reason;  // the sink refused the last piece
      co_return result;
    }
    HttpResponse response{status.toInt(), {}, reader->takeKept()};
    for (const QNetworkReply::RawHeaderPair &header : reply->rawHeaderPairs()) response.headers.append(header);
    result.response = std::move(response);
  } else {
    result.error = describe(error == QNetworkReply::NoError ? QNetworkReply::ProtocolFailure : error);
  }
  co_return result;
}
