#include "engine/grpc_call.h"

#include "base/http_request.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace {

constexpr int kPrefixSize = 5;
// grpc-timeout carries at most eight digits.
constexpr qint64 kMaxTimeoutDigits = 99999999;

// gRPC's mapping of the HTTP status of an answer that is not 200.
int codeOfHttpStatus(int status) {
  switch (status) {
    case 400: return GrpcCode::internal;
    case 401: return GrpcCode::unauthenticated;
    case 403: return GrpcCode::permissionDenied;
    case 404: return GrpcCode::unimplemented;
    case 429:
    case 502:
    case 503:
    case 504: return GrpcCode::unavailable;
    default: return GrpcCode::unknown;
  }
}

// A header sent twice (in the headers and again in the trailers) reaches us joined with ", ": the
// later value counts.
QByteArray lastOf(const QByteArray &joined) {
  const qsizetype cut = joined.lastIndexOf(", ");
  return cut < 0 ? joined : joined.mid(cut + 2);
}

// Qt 6.4 reads an answer's trailers as a second set of headers and then complains, for every answer
// with a body, that it could not turn on a cache nobody asked for: a debug line and a critical one
// on the standard error, a few every health tick (into the desktop's journal). They say nothing
// about the call; every other message goes on to the handler that was there before.
QtMessageHandler g_nextHandler = nullptr;

void dropTrailerCacheComplaint(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (message.startsWith(QLatin1String("setCachingEnabled: ")) ||
      message == QLatin1String("QNetworkReplyImpl: backend error: caching was enabled after some bytes had been written"))
    return;
  g_nextHandler(type, context, message);
}

void quietTrailerCacheComplaint() {
  static std::once_flag once;
  std::call_once(once, [] { g_nextHandler = qInstallMessageHandler(dropTrailerCacheComplaint); });
}

}  // namespace

QByteArray grpcFrame(const QByteArray &message) {
  QByteArray frame(kPrefixSize, '\0');
  const quint32 size = quint32(message.size());
  for (int i = 0; i < 4; ++i) frame[1 + i] = char((size >> (8 * (3 - i))) & 0xff);
  frame.append(message);
  return frame;
}

std::optional<QByteArray> grpcUnframe(const QByteArray &body) {
  if (body.size() < kPrefixSize || body[0] != '\0') return std::nullopt;  // short, or compressed
  quint32 size = 0;
  for (int i = 1; i < kPrefixSize; ++i) size = (size << 8) | quint8(body[i]);
  // A unary answer is one message: anything short of it or after it is a broken answer.
  if (qsizetype(size) != body.size() - kPrefixSize) return std::nullopt;
  return body.mid(kPrefixSize);
}

XrayResult<QByteArray> grpcResult(const HttpResponse &answer) {
  if (answer.statusCode != 200)
    return XrayError{codeOfHttpStatus(answer.statusCode), QStringLiteral("HTTP status %1").arg(answer.statusCode)};
  const QByteArray status = answer.header("grpc-status");
  if (status.isEmpty()) return XrayError{GrpcCode::unknown, QStringLiteral("the answer carries no gRPC status")};
  bool isNumber = false;
  const int code = lastOf(status).trimmed().toInt(&isNumber);
  if (!isNumber || code < 0) return XrayError{GrpcCode::unknown, QStringLiteral("the answer's gRPC status is unreadable")};
  if (code != GrpcCode::ok) {
    // A message may hold ", " itself: it is cut only when the status came twice, and so it too.
    QByteArray message = answer.header("grpc-message");
    if (status.contains(", ")) message = lastOf(message);
    return XrayError{code, QString::fromUtf8(QByteArray::fromPercentEncoding(message))};
  }
  std::optional<QByteArray> message = grpcUnframe(answer.body);
  if (!message) return XrayError{GrpcCode::internal, QStringLiteral("the answer's frame is malformed")};
  return std::move(*message);
}

QCoro::Task<XrayResult<QByteArray>> callGrpc(QNetworkAccessManager *client, HttpAbort *abort, quint16 port,
                                            QByteArray path, QByteArray message,
                                            std::chrono::milliseconds limit) {
  quietTrailerCacheComplaint();
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(QStringLiteral("127.0.0.1"));
  url.setPort(port);
  url.setPath(QString::fromLatin1(path));
  QNetworkRequest request(url);
  // The core speaks HTTP/2 without TLS and without an upgrade from HTTP/1.1.
  request.setAttribute(QNetworkRequest::Http2DirectAttribute, true);
  request.setRawHeader("content-type", "application/grpc");
  request.setRawHeader("te", "trailers");
  request.setRawHeader("grpc-timeout", QByteArray::number(std::min<qint64>(limit.count(), kMaxTimeoutDigits)) + 'm');
  if (abort && abort->isAborted())
    co_return XrayError{GrpcCode::cancelled, QStringLiteral("the control channel is shut down")};
  // The call has an abort of its own: the channel's shut-down ends it, and so does the deadline. The
  // helper's total limit would do the latter too, but its coarse timer may fire a little early, and
  // which of the two ended the call must be known for sure.
  HttpAbort ended;
  if (abort) QObject::connect(abort, &HttpAbort::aborted, &ended, &HttpAbort::abort);
  bool deadlineReached = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &ended, [&deadlineReached, &ended] {
    deadlineReached = true;
    ended.abort();
  });
  deadline.start(limit);
  HttpOptions options;
  options.abort = &ended;
  const HttpResult sent = co_await sendHttp(client, std::move(request), "POST", grpcFrame(message), options);
  if (!sent.response) {
    if (deadlineReached)
      co_return XrayError{GrpcCode::deadlineExceeded, QStringLiteral("no answer within %1 ms").arg(limit.count())};
    if (ended.isAborted())
      co_return XrayError{GrpcCode::cancelled, QStringLiteral("the control channel is shut down")};
    co_return XrayError{GrpcCode::unavailable, sent.error};
  }
  co_return grpcResult(*sent.response);
}
