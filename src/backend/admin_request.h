#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

// One request to the admin back-end: JSON content type, the access code in "X-App-Secret", a fresh
// HTTP client, and a limit on the whole exchange. Never throws; `error` says what went wrong.
struct AdminResponse {
  int status = 0;  // 0 when no answer arrived
  QByteArray body;
  QString error;  // empty when an answer (of any status) arrived

  bool answered() const { return error.isEmpty(); }
  bool isSuccess() const { return answered() && status >= 200 && status < 300; }
};

// `method` is "GET" or "POST"; `body` is sent only with POST. The access code is a secret: it goes
// into the header and nowhere else. The client belongs to `owner`: when the owner goes, the
// request ends with it (the caller must not touch the owner after that).
QCoro::Task<AdminResponse> adminRequest(QObject *owner, QByteArray method, QUrl url, QString accessCode,
                                        QByteArray body, std::chrono::milliseconds limit);
