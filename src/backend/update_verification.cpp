#include "backend/update_verification.h"

#include "backend/installer_signature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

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

QString digestError(const QString &path, const QString &expectedSha256) {
  static const QRegularExpression digestForm(QStringLiteral("^[0-9a-fA-F]{64}$"));
  if (!digestForm.match(expectedSha256).hasMatch()) return QStringLiteral("the published SHA-256 digest is malformed");
  QString error;
  const QString actual = sha256OfFile(path, &error);
  if (actual.isEmpty()) return QStringLiteral("the installer could not be read: ") + error;
  if (actual.compare(expectedSha256, Qt::CaseInsensitive) != 0)
    return QStringLiteral("SHA-256 digest %1 differs from the published %2").arg(actual, expectedSha256.toLower());
  return {};
}

QString verify(const QString &path, const QString &expectedSha256) {
  InstallerChecks checks;
  checks.digestPublished = !expectedSha256.trimmed().isEmpty();
  if (checks.digestPublished) checks.digestError = digestError(path, expectedSha256.trimmed());
  checks.osChecksSignature = hasInstallerSignatureCheck();
  if (checks.osChecksSignature && checks.digestError.isEmpty()) checks.signatureError = checkInstallerSignature(path);
  return installerVerdict(checks);
}

}  // namespace

QString installerVerdict(const InstallerChecks &checks) {
  if (checks.digestPublished && !checks.digestError.isEmpty()) return checks.digestError;
  if (checks.osChecksSignature) return checks.signatureError;
  // Without a signature check the published digest is the only proof of origin.
  if (!checks.digestPublished) return QStringLiteral("no published SHA-256 digest");
  return {};
}

QCoro::Task<QString> verifyInstaller(QString path, QString expectedSha256) {
  // Hashing a large installer (and the signature check, which may go to the network) must not
  // freeze the window. A future, unlike a thread's finished signal, cannot be missed when the work
  // ends before the wait begins.
  QFuture<QString> verifying = QtConcurrent::run([path, expectedSha256] { return verify(path, expectedSha256); });
  const QString verdict = co_await verifying;
  co_return verdict;
}
