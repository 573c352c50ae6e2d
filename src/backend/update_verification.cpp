#include "backend/update_verification.h"

#include "backend/installer_signature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <qcoro/qcorothread.h>

#include <memory>

QString sha256OfFile(const QString &path, QString *error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return {};
  }
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) {
    if (error) *error = file.errorString();
    return {};
  }
  return QString::fromLatin1(hash.result().toHex());
}

namespace {

QString verify(const QString &path, const QString &expectedSha256) {
  static const QRegularExpression digestForm(QStringLiteral("^[0-9a-fA-F]{64}$"));
  if (!digestForm.match(expectedSha256).hasMatch()) return QStringLiteral("no published SHA-256 digest");
  QString error;
  const QString actual = sha256OfFile(path, &error);
  if (actual.isEmpty()) return QStringLiteral("the installer could not be read: ") + error;
  if (actual.compare(expectedSha256, Qt::CaseInsensitive) != 0)
    return QStringLiteral("SHA-256 digest %1 differs from the published %2").arg(actual, expectedSha256.toLower());
  return checkInstallerSignature(path);
}

}  // namespace

QCoro::Task<QString> verifyInstaller(QString path, QString expectedSha256) {
  // Hashing a large installer (and the signature check, which may go to the network) must not
  // freeze the window.
  auto result = std::make_shared<QString>();
  std::unique_ptr<QThread> thread(
      QThread::create([path, expectedSha256, result] { *result = verify(path, expectedSha256); }));
  thread->start();
  co_await qCoro(thread.get()).waitForFinished();
  co_return *result;
}
