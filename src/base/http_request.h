#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// An HTTP answer of any status.
struct HttpResponse {
  int statusCode = 0;
  QByteArray body;

  bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
  // The body as JSON; nullopt when it is not JSON.
  std::optional<nlohmann::ordered_json> json() const;
};

// Time limits of one request; a negative value is no limit.
struct HttpLimits {
  std::chrono::milliseconds total{-1};    // the whole exchange
  std::chrono::milliseconds send{-1};     // until the request has been sent (connecting included)
  std::chrono::milliseconds receive{-1};  // the longest silence while waiting and receiving
};

struct HttpResult {
  std::optional<HttpResponse> response;  // any status counts as a response
  QString error;                         // why there is none; never carries the address
};

// Sends one request. Every status is a response; redirects are followed (never from https down to
// http). No connection, a TLS failure or a limit reached gives no response: a request that runs
// into a limit is aborted, so nothing of it arrives later. `manager` must outlive the request.
QCoro::Task<HttpResult> sendHttp(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb,
                                 QByteArray body, HttpLimits limits);
