#include "app/app_context.h"

#include <QDir>

namespace {
QString orDefault(const QString &value, const QString &fallback) { return value.isEmpty() ? fallback : value; }
}  // namespace

AppContext::AppContext(Options options)
    : settings(std::move(options.settings)),
      config(AppConfig::init(settings)),
      baseDirectory(orDefault(options.baseDirectory, QDir::currentPath())),
      preferences(orDefault(options.preferencesDirectory, Preferences::defaultDirectory())),
      connectionLock(baseDirectory),
      dll(baseDirectory) {}
