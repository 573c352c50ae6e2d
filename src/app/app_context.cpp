#include "app/app_context.h"

#include <QCoreApplication>

namespace {
QString orDefault(const QString &value, const QString &fallback) { return value.isEmpty() ? fallback : value; }
}  // namespace

AppContext::AppContext(Options options)
    : settings(std::move(options.settings)),
      config(AppConfig::init(settings)),
      // The program's own folder, wherever it was started from: lib_win/ is installed beside it.
      baseDirectory(orDefault(options.baseDirectory, QCoreApplication::applicationDirPath())),
      preferences(orDefault(options.preferencesDirectory, Preferences::defaultDirectory())),
      connectionLock(baseDirectory),
      dll(baseDirectory) {}
