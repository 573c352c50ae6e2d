#pragma once

#include "base/http_request.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

struct Settings;

// The client of the service API: the QR hand-over of keys and the lists of allowed SNI values and
// of the service's own domains. All requests are POSTs of a flat JSON object; every HTTP status is
// an answer, which the callers judge; failures end as nothing and are never raised.
class Api {
 public:
  // Time limits; the product's values by default, shorter in tests.
  struct Timing {
    std::chrono::milliseconds race{10000};        // each QR job, and the wait for the first answer
    std::chrono::milliseconds sniSend{5000};      // getAllowedSni: until the request is sent
    std::chrono::milliseconds sniReceive{10000};  // getAllowedSni: the longest silence after that
    std::chrono::milliseconds domainTry{10000};   // getAllowedDomains: each base URL
  };

  explicit Api(const Settings &settings);
  Api(const Settings &settings, Timing timing);
  Api(const Api &) = delete;
  Api &operator=(const Api &) = delete;

  // Registers the hand-over `qrSec`. Raced over the three base URLs: the first answer wins.
  // `abort` (optional) ends every job of the race at once; the result is then nothing.
  QCoro::Task<std::optional<HttpResponse>> newQrConnect(QString qrSec, HttpAbort *abort = nullptr);
  // Asks for the key handed over under `qrSec` (200 with key_value and key_name, 425 = not yet).
  QCoro::Task<std::optional<HttpResponse>> getQrConnect(QString qrSec, HttpAbort *abort = nullptr);
  // The allowed SNI values; the base URLs are tried in order on one long-lived client.
  QCoro::Task<std::optional<HttpResponse>> getAllowedSni();
  // The service's domains; the base URLs are tried in order, each with a fresh client.
  static QCoro::Task<std::optional<HttpResponse>> getAllowedDomains(QStringList apiBaseUrls, QString listAccessCode,
                                                                    std::chrono::milliseconds tryLimit);

  // The index of the base URL getAllowedSni is trying or tried last (3 after three failures).
  int baseUrlIndex() const { return _baseUrlIndex; }
  QUrl listClientBaseUrl() const { return _listClientBaseUrl; }

  // `baseUrl` and `path` joined; a doubled slash at the seam becomes one.
  static QUrl endpoint(const QString &baseUrl, const QString &path);

  static constexpr const char *kNewQrConnect = "/new_qr_connect/";
  static constexpr const char *kGetQrConnect = "/get_qr_connect/";
  static constexpr const char *kGetAllowedSni = "/get_allowed_sni/";
  static constexpr const char *kGetAllowedDomain = "/get_allowed_domain/";

 private:
  QCoro::Task<std::optional<HttpResponse>> _race(QString path, QByteArray body, HttpAbort *abort);

  const QStringList _apiBaseUrls;
  const QString _qrAccessCode;
  const QString _listAccessCode;
  const Timing _timing;
  QNetworkAccessManager _listClient;
  QUrl _listClientBaseUrl;
  int _baseUrlIndex = 0;
};
