#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

// The processes started from lib_win/ of `base` that are still running (zombies count as gone).
inline QList<qint64> corePids(const QString &base) {
  QList<qint64> pids;
  const QByteArray prefix = QDir(base).filePath(QStringLiteral("lib_win/")).toUtf8();
  for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool numeric = false;
    const qint64 pid = name.toLongLong(&numeric);
    if (!numeric) continue;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(name));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
    if (!cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray status = stat.readAll();
    if (status.mid(status.lastIndexOf(')') + 2, 1) == "Z") continue;
    if (cmdline.readAll().startsWith(prefix)) pids << pid;
  }
  return pids;
}
