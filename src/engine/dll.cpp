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
Result<Fn, DllError> Dll::_bind(const char *name) {
  if (!_library.isLoaded()) {
    _library.setFileName(libraryPath());
    if (!_library.load()) {
      return DllError{
          QStringLiteral("Failed to load dynamic library '%1': %2").arg(libraryPath(), _library.errorString())};
    }
  }
  auto function = reinterpret_cast<Fn>(_library.resolve(name));
  if (!function) {
    return DllError{
        QStringLiteral("Failed to lookup symbol '%1': %2").arg(QLatin1String(name), _library.errorString())};
  }
  return function;
}

DllResult<QString> Dll::withClean(char *text) {
  if (!text) return QString();
  QString copy = QString::fromUtf8(text);
  const auto freeString = _bind<void (*)(char *)>("FreeString");
  if (!freeString.ok()) return freeString.error();
  freeString.value()(text);
  return copy;
}

DllResult<void> Dll::_callVoid(const char *name) {
  const auto function = _bind<VoidFromVoid>(name);
  if (!function.ok()) return function.error();
  function.value()();
  return {};
}

DllResult<QString> Dll::_callText(const char *name) {
  const auto function = _bind<TextFromVoid>(name);
  if (!function.ok()) return function.error();
  return withClean(function.value()());
}

DllResult<QString> Dll::_callText(const char *name, const QString &argument) {
  const auto function = _bind<TextFromText>(name);
  if (!function.ok()) return function.error();
  return withClean(function.value()(argument.toUtf8().constData()));
}

DllResult<QString> Dll::setSystemProxy(std::optional<int> port) {
  const auto function = _bind<char *(*)(const int32_t *)>("SetSystemProxy");
  if (!function.ok()) return function.error();
  if (!port) return withClean(function.value()(nullptr));
  int32_t value = 0;
  value = *port;
  return withClean(function.value()(&value));
}

DllResult<void> Dll::cleanProxy() { return _callVoid("CleanProxy"); }
DllResult<void> Dll::stopSingBox() { return _callVoid("StopSingBox"); }

DllResult<QString> Dll::assignToJobObject(qint64 pid) {
  const auto function = _bind<char *(*)(int32_t)>("AssignToJobObject");
  if (!function.ok()) return function.error();
  return withClean(function.value()(int32_t(pid)));
}

DllResult<QString> Dll::addFirewallRule(const QString &programPath) { return _callText("AddFirewallRule", programPath); }
DllResult<QString> Dll::addXrayFirewallRule(const QString &programPath) {
  return _callText("AddXrayFirewallRule", programPath);
}
DllResult<QString> Dll::checkFirewallRule() { return _callText("CheckFirewallRule"); }
DllResult<QString> Dll::checkXrayFirewallRule() { return _callText("CheckXrayFirewallRule"); }
DllResult<QString> Dll::deleteFirewallRule() { return _callText("DeleteFirewallRule"); }
DllResult<QString> Dll::deleteXrayFirewallRule() { return _callText("DeleteXrayFirewallRule"); }
DllResult<void> Dll::deleteAutorun() { return _callVoid("DeleteAutorun"); }
DllResult<void> Dll::truncateSingLog() { return _callVoid("TruncateSingLog"); }
DllResult<void> Dll::truncateDllLog() { return _callVoid("TruncateDllLog"); }
