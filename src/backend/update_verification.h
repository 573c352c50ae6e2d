#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// A downloaded installer runs only when it is the one the back-end published. A published SHA-256
// digest must equal the file's (compared without regard to letter case); where the operating
// system checks publisher signatures (Windows) the signature must pass, digest or not; where it
// does not (Linux) a published digest is required. Work is done off the UI thread. Gives the empty
// text when the installer passes, else the reason. An empty `expectedSha256` means none published.
QCoro::Task<QString> verifyInstaller(QString path, QString expectedSha256);

// The rule above as a pure function of what the checks found.
struct InstallerChecks {
  bool digestPublished = false;
  QString digestError;  // empty when the published digest matches the file
  bool osChecksSignature = false;
  QString signatureError;  // empty when the signature passes
};
QString installerVerdict(const InstallerChecks &checks);

// The file's SHA-256 digest in lowercase hexadecimal; empty (with `error`) when it cannot be read.
QString sha256OfFile(const QString &path, QString *error);
