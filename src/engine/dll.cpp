#include "engine/dll.h"

#include "base/platform.h"

#include <QDir>

#include <cstdint>

namespace {
using TextFromVoid = char *(*)();
using TextFromText = char *(*)(const char *);
using VoidFromVoid = void (*)();
}  // namespace

Dll::Dll(QString baseDirectory) : _baseDirectory(std::move(baseDirectory)) {}

// The library stays loaded for the life of the process: the cores it tracks belong to it.
Dll::~Dll() = default;

QString Dll::libraryPath() const {
  return QDir(_baseDirectory).filePath(QStringLiteral("lib_win/") + platform::nativeLibraryFileName());
}

template <typename Fn>
Fn Dll::bind(const char *name) {
  if (!_library.isLoaded()) {
    _library.setFileName(libraryPath());
    if (!_library.load()) {
      throw DllError(QStringLiteral("Failed to load dynamic library '%1': %2")
                         .arg(libraryPath(), _library.errorString())
                         .toStdString());
    }
  }
  auto function = reinterpret_cast<Fn>(_library.resolve(name));
  if (!function) {
    throw DllError(QStringLiteral("Failed to lookup symbol '%1': %2")
                       .arg(QLatin1String(name), _library.errorString())
                       .toStdString());
  }
  return function;
}

QString Dll::withClean(char *text) {
  if (!text) return {};
  QString copy = QString::fromUtf8(text);
  bind<void (*)(char *)>("FreeString")(text);
  return copy;
}

QString Dll::setSystemProxy(std::optional<int> port) {
  auto function = bind<char *(*)(const int32_t *)>("SetSystemProxy");
  if (!port) return withClean(function(nullptr));
  int32_t value = 0;
  value = *port;
  return withClean(function(&value));
}

void Dll::cleanProxy() { bind<VoidFromVoid>("CleanProxy")(); }
void Dll::stopSingBox() { bind<VoidFromVoid>("StopSingBox")(); }

QString Dll::assignToJobObject(qint64 pid) {
  return withClean(bind<char *(*)(int32_t)>("AssignToJobObject")(int32_t(pid)));
}

QString Dll::addFirewallRule(const QString &programPath) {
  return withClean(bind<TextFromText>("AddFirewallRule")(programPath.toUtf8().constData()));
}
QString Dll::addXrayFirewallRule(const QString &programPath) {
  return withClean(bind<TextFromText>("AddXrayFirewallRule")(programPath.toUtf8().constData()));
}
QString Dll::checkFirewallRule() { return withClean(bind<TextFromVoid>("CheckFirewallRule")()); }
QString Dll::checkXrayFirewallRule() { return withClean(bind<TextFromVoid>("CheckXrayFirewallRule")()); }
QString Dll::deleteFirewallRule() { return withClean(bind<TextFromVoid>("DeleteFirewallRule")()); }
QString Dll::deleteXrayFirewallRule() { return withClean(bind<TextFromVoid>("DeleteXrayFirewallRule")()); }
void Dll::deleteAutorun() { bind<VoidFromVoid>("DeleteAutorun")(); }
void Dll::truncateSingLog() { bind<VoidFromVoid>("TruncateSingLog")(); }
void Dll::truncateDllLog() { bind<VoidFromVoid>("TruncateDllLog")(); }
