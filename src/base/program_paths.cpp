#include "base/program_paths.h"

#include "base/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
const QString kLibWin = QStringLiteral("lib_win");
}  // namespace

ProgramPaths::ProgramPaths(QString base) : base(base), runtime(std::move(base)) {}

ProgramPaths ProgramPaths::forBase(const QString &base) {
  ProgramPaths paths(base);
  paths.userCores = platform::userCoresDirectory();
  const QString libWin = QDir(base).filePath(kLibWin);
  if (platform::canWrite(QFileInfo::exists(libWin) ? libWin : base)) return paths;
  const QString state = platform::userStateDirectory();
  if (state.isEmpty() || !QDir(state).mkpath(kLibWin)) return paths;  // nowhere else: the writes fail and say so
  QFile::setPermissions(QDir(state).filePath(kLibWin), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
  paths.runtime = state;
  return paths;
}

QString ProgramPaths::installedBase() {
  const QString program = QCoreApplication::applicationDirPath();
  if (QFileInfo::exists(QDir(program).filePath(kLibWin))) return program;
#ifdef KELMO_INSTALLED_LIBRARY_DIR
  // The installed layout: bin/kelmovpn and lib/kelmovpn/lib_win/, the relative path fixed at build time.
  const QString installed = QDir::cleanPath(QDir(program).filePath(QStringLiteral(KELMO_INSTALLED_LIBRARY_DIR)));
  if (QFileInfo::exists(QDir(installed).filePath(kLibWin))) return installed;
#endif
  return program;
}

bool ProgramPaths::isInstalled() {
  return QCoreApplication::instance() && installedBase() != QCoreApplication::applicationDirPath();
}

QString ProgramPaths::core(const QString &name) const {
  const QString file = platform::executableFileName(name);
  const QString beside = QDir(base).filePath(kLibWin + QLatin1Char('/') + file);
  if (QFileInfo::exists(beside) || userCores.isEmpty()) return beside;
  const QString own = QDir(userCores).filePath(file);
  return QFileInfo::exists(own) ? own : beside;
}
