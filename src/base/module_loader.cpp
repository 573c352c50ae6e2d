#include "base/module_loader.h"

#include "base/program_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QString fileName(const QString &name) {
#ifdef Q_OS_WIN
  return name + QStringLiteral(".dll");
#else
  return QStringLiteral("lib") + name + QStringLiteral(".so");
#endif
}

QStringList candidates(const QString &name) {
  QStringList paths;
  if (QCoreApplication::instance()) {
    paths << QDir(QCoreApplication::applicationDirPath()).filePath(fileName(name));
    // An installed copy keeps its modules with its other files, and never looks into a build tree.
    if (ProgramPaths::isInstalled()) return paths << QDir(ProgramPaths::installedBase()).filePath(fileName(name));
  }
#ifdef KELMO_MODULE_DIR
  // A build run from its tree (the tests, the command-line tool) finds the modules it was built with.
  paths << QDir(QStringLiteral(KELMO_MODULE_DIR)).filePath(fileName(name));
#endif
  return paths;
}

}  // namespace

Result<void *, ModuleError> ModuleLoader::resolve(const QString &name, const char *symbol) {
  QString failure = QStringLiteral("%1 was not found").arg(fileName(name));
  for (const QString &path : candidates(name)) {
    if (!QFileInfo::exists(path)) continue;
    // Never unloaded: the QLibrary object may go, the module stays mapped.
    QLibrary library(path);
    if (!library.load()) {
      failure = library.errorString();
      continue;
    }
    if (QFunctionPointer function = library.resolve(symbol)) return reinterpret_cast<void *>(function);
    failure = QStringLiteral("%1 does not export %2").arg(path, QString::fromLatin1(symbol));
  }
  return ModuleError{QStringLiteral("Cannot load the module %1: %2").arg(name, failure)};
}

QFuture<void> ModuleLoader::preload(const QString &name, const char *preparation) {
  return QtConcurrent::run([paths = candidates(name), preparation] {
    for (const QString &path : paths) {
      QLibrary library(path);
      if (!QFileInfo::exists(path) || !library.load()) continue;
      if (preparation) {
        if (auto prepare = reinterpret_cast<void (*)()>(library.resolve(preparation))) prepare();
      }
      return;
    }
  });
}
