#pragma once

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QString>

// Puts the freshly built native helper library into `baseDirectory`/lib_win, where the client
// looks for it. Returns the copy's path.
inline QString installNativeLibrary(const QString &baseDirectory) {
  const QString from = QStringLiteral(KELMO_NATIVE_LIBRARY);
  QDir(baseDirectory).mkpath(QStringLiteral("lib_win"));
  const QString to = QDir(baseDirectory).filePath(QStringLiteral("lib_win/") + QFileInfo(from).fileName());
  QFile::remove(to);
  QFile::copy(from, to);
  return to;
}
