#pragma once

#include "base/http_request.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

// One request to the admin back-end: JSON content type, the access code in "X-App-Secret", a fresh
// HTTP client, and a limit on the whole exchange. `method` is "GET" or "POST"; `body` is sent only
// with POST. The access code is a secret: it goes into the header and nowhere else. Every status is
// a response, which the caller judges. The request belongs to `owner`: when the owner goes, the
// request ends at once (the caller must not touch the owner after that).
QCoro::Task<HttpResult> adminRequest(QObject *owner, QByteArray method, QUrl url, QString accessCode,
                                     QByteArray body, std::chrono::milliseconds limit);
