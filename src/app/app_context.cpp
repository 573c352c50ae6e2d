#include "app/app_context.h"

#include "base/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartup, "kelmo.startup")

namespace {
QString orDefault(const QString &value, const QString &fallback) { return value.isEmpty() ? fallback : value; }
}  // namespace

AppContext::AppContext(Options options)
    : settings(std::move(options.settings)),
      // The program's own files, wherever it was started from.
      baseDirectory(orDefault(options.baseDirectory, ProgramPaths::installedBase())),
      paths(ProgramPaths::forBase(baseDirectory)),
      preferences(orDefault(options.preferencesDirectory, Preferences::defaultDirectory())),
      connectionLock(paths.runtime),
      dll(baseDirectory),
      netAdapters(std::move(options.netAdapters)),
      // The service's domain list: made now, fetched every period once started (start-up starts it
      // when the window is on screen).
      allowedDomainsRefresher(settings, options.allowedDomains) {
  // TUN adapters an earlier run left behind: removed in the background, not awaited.
  netAdapters.deleteUnknowns();

  // A leftover of an update; a missing file is the normal case.
  QFile::remove(QDir(paths.runtime).filePath(QStringLiteral("update.exe")));

  // This folder's connection belongs to this client from now on. Should a `kelmovpn-cli connect` run
  // here, the client still starts, but refuses to connect until that one has ended.
  if (!connectionLock.tryLock() && connectionLock.heldByAnother())
    qCWarning(lcStartup).noquote() << "Another connection is running in this folder:" << connectionLock.failure();

  // The first calls into the native library load it. Its failures are logged, and start-up goes on.
  if (const DllResult<void> truncated = dll.truncateDllLog(); !truncated.ok())
    Log::log(QStringLiteral("Truncate dll log error: ") + truncated.error().text() + QStringLiteral("."));
  if (const DllResult<void> truncated = dll.truncateSingLog(); !truncated.ok())
    Log::log(QStringLiteral("Truncate sing log error: ") + truncated.error().text() + QStringLiteral("."));

  Log::initFile();
}
