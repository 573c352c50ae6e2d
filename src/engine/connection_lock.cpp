#include "engine/connection_lock.h"

#include <QDir>
#include <QFileInfo>

ConnectionLock::ConnectionLock(const QString &baseDirectory)
    : _path(QDir(baseDirectory).filePath(QStringLiteral("lib_win/") + QLatin1String(kFileName))), _file(_path) {
  // Held for as long as a connection may run: only the death of the holder makes the lock stale,
  // never its age.
  _file.setStaleLockTime(0);
}

bool ConnectionLock::tryLock() {
  if (_file.isLocked()) return true;
  QDir().mkpath(QFileInfo(_path).path());
  return _file.tryLock(0);
}

QString ConnectionLock::failure() const {
  if (_file.error() == QLockFile::LockFailedError) {
    qint64 pid = 0;
    QString host, application;
    if (_file.getLockInfo(&pid, &host, &application))
      return QStringLiteral("%1, process %2")
          .arg(application.isEmpty() ? QStringLiteral("a program") : application, QString::number(pid));
    return QStringLiteral("another program");
  }
  return QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(_path));
}
