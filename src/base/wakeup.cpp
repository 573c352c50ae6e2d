#include "base/wakeup.h"

#include <QNetworkReply>
#include <QTimer>

#include <qcoro/qcorosignal.h>

QCoro::Task<bool> waitForReply(QNetworkReply *reply, std::chrono::milliseconds limit) {
  if (reply->isFinished()) co_return true;
  QPointer<QNetworkReply> guard(reply);
  Wakeup wakeup;
  QTimer limitTimer;
  QObject::connect(reply, &QNetworkReply::finished, &wakeup, &Wakeup::done);
  QObject::connect(reply, &QObject::destroyed, &wakeup, &Wakeup::done);
  if (limit.count() >= 0) {
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, &wakeup, &Wakeup::done);
    limitTimer.start(limit);
  }
  co_await qCoro(&wakeup, &Wakeup::done);
  co_return guard && guard->isFinished();
}
