#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QIODevice;
class QNetworkAccessManager;

// An HTTP answer of any status.
struct HttpResponse {
  using Header = std::pair<QByteArray, QByteArray>;

  int statusCode = 0;
  QList<Header> headers;  // as received
  QByteArray body;        // empty when it went to the request's sink

  bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
  // The first header of this name (compared without regard to letter case); empty when absent.
  QByteArray header(const QByteArray &name) const;
  // The body as JSON; nullopt when it is not JSON.
  std::optional<Json> json() const;
};

// Time limits of one request; a negative value is no limit.
struct HttpLimits {
  std::chrono::milliseconds total{-1};    // the whole exchange
  std::chrono::milliseconds send{-1};     // until the request has been sent (connecting included)
  std::chrono::milliseconds receive{-1};  // the longest silence while waiting and receiving
};

// Ends requests under way from outside (a cancel button): abort() ends every request sent with this
// handle at once, as the failure "aborted"; requests sent after it end so too.
class HttpAbort : public QObject {
  Q_OBJECT
 public:
  void abort();
  bool isAborted() const { return _aborted; }

 Q_SIGNALS:
  void aborted();

 private:
  bool _aborted = false;
};

struct HttpOptions {
  HttpLimits limits;
  // When set, the body of a 2xx answer is written here as it arrives instead of being kept in the
  // response (the body of any other answer is kept as usual, so an error page never lands in the
  // sink). A failed write ends the request as a failure.
  QIODevice *bodySink = nullptr;
  // Called after each piece of the body: the bytes so far, and the length to expect, 0 when the
  // answer does not tell (no content-length, or a compressed body whose length on the wire says
  // nothing about the bytes delivered). It may abort the request through `abort`.
  std::function<void(qint64 received, qint64 expected)> progress;
  HttpAbort *abort = nullptr;
};

struct HttpResult {
  std::optional<HttpResponse> response;  // any status counts as a response
  QString error;                         // why there is none; never carries the address
};

// Sends one request through `client`, which must outlive it or take the request with it when it
// goes (then the result is the failure "the request was dropped"). Every reply that carries an HTTP
// status is a response; redirects are followed (never from https down to http). No connection, a
// TLS failure, an answer that breaks off or a limit reached gives no response: a request that runs
// into a limit is aborted, so nothing of it arrives later. The reply is released with deleteLater
// (see delete_later.h), so the caller may drop `client` as soon as this returns.
QCoro::Task<HttpResult> sendHttp(QNetworkAccessManager *client, QNetworkRequest request, QByteArray verb,
                                 QByteArray body = {}, HttpOptions options = {});
