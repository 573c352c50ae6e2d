#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// A downloaded installer runs only when it is the one the back-end published: its SHA-256 digest
// equals the published one (compared without regard to letter case), and the operating system
// accepts its publisher signature where it has such a check. Work is done off the UI thread.
// Gives the empty text when the installer passes, else the reason.
QCoro::Task<QString> verifyInstaller(QString path, QString expectedSha256);

// The file's SHA-256 digest in lowercase hexadecimal; empty (with `error`) when it cannot be read.
QString sha256OfFile(const QString &path, QString *error);
