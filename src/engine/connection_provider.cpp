#include "engine/connection_provider.h"

#include "base/console.h"
#include "base/preferences.h"
#include "engine/connection_lock.h"
#include "engine/connection_utils.h"
#include "engine/dll.h"
#include "engine/get_config.h"
#include "engine/net_adapters.h"
#include "base/platform.h"

#include <QCoroTimer>
#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcConnection, "kelmo.connection")

namespace {

const QString kSingConfig = QStringLiteral("lib_win/singconfig.json");
const QString kXrayConfig = QStringLiteral("lib_win/xrayconfig.json");
// A key of fewer entries has its connect lines written at once: a millisecond or two.
constexpr qsizetype kLinesAtOnceLimit = 2000;
// The native library's answer when the desktop has no proxy settings it can change.
constexpr const char *kNoProxySettings = "Error: no desktop proxy settings to change";

// Writes a whole configuration file; the previous one stays until the new one is complete. The
// configurations hold the user id, so they are readable by their owner only, whatever mode an
// earlier file had.
std::optional<QString> writeFile(const QString &path, const QByteArray &text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(text) != text.size() || !file.commit())
    return file.errorString();
  return std::nullopt;
}

}  // namespace

QString connectionProviderStateName(ConnectionProviderState state) {
  switch (state) {
    case ConnectionProviderState::disconnect: return QStringLiteral("disconnect");
    case ConnectionProviderState::connecting: return QStringLiteral("connecting");
    case ConnectionProviderState::connect: return QStringLiteral("connect");
    case ConnectionProviderState::disconnecting: return QStringLiteral("disconnecting");
    case ConnectionProviderState::reconnecting: return QStringLiteral("reconnecting");
  }
  return {};
}

ConnectionProvider::ConnectionProvider(Environment environment, Timing timing, QObject *parent)
    : QObject(parent), _env(std::move(environment)), _timing(timing) {
  // The stored choices are read at once: the store is local and small, and nobody listens yet.
  _initSortType();
  _initConnectMode();
  QObject::connect(&_healthTimer, &QTimer::timeout, this, [this] { healthTick(); });
  _healthTimer.start(_timing.healthPeriod);
}

ConnectionProvider::~ConnectionProvider() {
  dispose();
  for (const QPointer<CoreProcess> &core : _cores)
    if (core) core->disarm();
}

void ConnectionProvider::dispose() { _healthTimer.stop(); }

void ConnectionProvider::_initSortType() { _sortType = _env.preferences.readVlessSortType(); }

void ConnectionProvider::_initConnectMode() { _connectMode = _env.preferences.readConnectMode(); }

bool ConnectionProvider::_connected() const {
  return _channel && _state == ConnectionProviderState::connect && _currentKey;
}

void ConnectionProvider::_changeState(ConnectionProviderState state) {
  if (_state == state) return;
  _state = state;
  Q_EMIT changed();
}

void ConnectionProvider::changeConnectMode(ConnectMode mode) {
  if (mode == _connectMode) return;
  _env.preferences.writeConnectMode(mode);
  _connectMode = mode;
  Q_EMIT changed();
}

void ConnectionProvider::_fail(const QString &text) {
  qCDebug(lcConnection).noquote() << text;
  _releaseChannel();
  _state = ConnectionProviderState::disconnect;
  _setError(text);
  Q_EMIT changed();
}

void ConnectionProvider::_setError(const QString &text) {
  _errorMessage = text;
  Q_EMIT failed(text);
}

void ConnectionProvider::_releaseChannel() {
  if (_channel) _channel->shutDown();
  _channel.reset();
}

// The watchers of the old cores are told first: their ends are wanted now, not failures.
void ConnectionProvider::_stopCores() {
  for (const QPointer<CoreProcess> &core : std::as_const(_cores)) {
    if (!core) continue;
    core->disarm();
    // A watcher stays until its core has gone: destroying it earlier would kill the core from here.
    if (core->isRunning())
      QObject::connect(core, &CoreProcess::ended, core, &QObject::deleteLater);
    else
      core->deleteLater();
  }
  _cores.clear();
}

std::optional<DllError> ConnectionProvider::_stopCoresAndProxy() {
  // The proxy is not cleared when the library could not even stop the cores: it is missing.
  const DllResult<void> stopped = _env.dll.stopSingBox();
  if (!stopped.ok()) return stopped.error();
  const DllResult<QString> cleared = _env.dll.setSystemProxy(std::nullopt);
  if (!cleared.ok()) return cleared.error();
  return std::nullopt;
}

void ConnectionProvider::_killCores() {
  for (const QPointer<CoreProcess> &core : std::as_const(_cores))
    if (core) core->kill();
  _stopCores();
}

QCoro::Task<> ConnectionProvider::connect(VpnKeyPtr key) {
  QPointer<ConnectionProvider> self(this);
  const quint64 attempt = ++_attempt;
  if (_env.keysLoaded && !_env.keysLoaded()) {
    // The entries are still being read from the store: the window says it is connecting meanwhile.
    if (!_currentKey) _changeState(ConnectionProviderState::connecting);
    co_await _env.whenKeysLoaded();
    if (!self || attempt != _attempt) co_return;
  }
  // One write for all lines. A key of many thousand entries has them made and written off this thread
  // (from a copy of its list, which shares them): they may then follow the connect's next lines.
  const auto writeLines = [title = key->title, entries = key->vlessStatics] {
    QString lines = QStringLiteral("=== Connecting to \"%1\" (%2 statics) ===\n").arg(title, QString::number(entries.size()));
    for (const VlessStaticNew &entry : entries)
      lines += QStringLiteral("  [") + entry.title + QStringLiteral("] sni=") + entry.params->sni + QLatin1Char('\n');
    consoleWrite(lines.toUtf8());
  };
  if (key->vlessStatics.size() < kLinesAtOnceLimit)
    writeLines();
  else
    (void)QtConcurrent::run(writeLines);

  // Another program's connection runs in this folder: stopping cores or clearing the proxy from here
  // would end that one.
  if (_env.connectionLock && !_env.connectionLock->tryLock() && _env.connectionLock->heldByAnother()) {
    _fail(QStringLiteral("Another connection is running in this folder: ") + _env.connectionLock->failure());
    co_return;
  }

  if (!_currentKey) {
    _changeState(ConnectionProviderState::connecting);
  } else {
    _changeState(ConnectionProviderState::reconnecting);
    _stopCores();
    if (const std::optional<DllError> error = _stopCoresAndProxy())
      qCDebug(lcConnection).noquote() << "Stopping the previous connection failed: " + error->text();
    _env.netAdapters.deleteUnknowns();
    co_await QCoro::sleepFor(_timing.pause);
    if (!self || attempt != _attempt) co_return;
  }

  _currentKey = key;
  _resetFallback();
  _releaseChannel();
  _clashApiPort.reset();
  _hasInternet = false;
  _connectWindows(key, attempt);
}

QCoro::Task<> ConnectionProvider::_connectWindows(VpnKeyPtr key, quint64 attempt) {
  QPointer<ConnectionProvider> self(this);
  auto stillWanted = [&] { return self && attempt == _attempt; };
  const bool vpn = _connectMode == ConnectMode::vpn;
  // The configurations go where this copy writes at run time; the cores run there too, so the
  // relative paths in their command lines and configurations name the same folder.
  const QDir base(_env.paths.runtime);

  // VPN mode needs sing-box to hold the right to create the TUN interface. Without it the connect
  // ends here, before anything is written, started or set, and says how to grant it.
  if (vpn) {
    const QString singBox = QFileInfo(_env.paths.core(QStringLiteral("sing-box"))).absoluteFilePath();
    const bool allowed = _env.mayCreateTun ? _env.mayCreateTun(singBox) : platform::mayCreateTun(singBox);
    if (!allowed && QFileInfo::exists(singBox))
      co_return _fail(_text(QStringLiteral("vpnModeNeedsCapability")).arg(singBox, platform::tunGrantCommand(singBox)));
  }

  // 1. Ports.
  QString error;
  const std::optional<int> apiPort = utils::getRandomPort(&error);
  const std::optional<int> proxyPort = apiPort ? utils::getRandomPort(&error, {*apiPort}) : std::nullopt;
  const std::optional<int> clashPort =
      vpn && proxyPort ? utils::getRandomPort(&error, {*apiPort, *proxyPort}) : std::nullopt;
  if (!apiPort || !proxyPort || (vpn && !clashPort)) co_return _fail(QStringLiteral("Find free ports failed: ") + error);
  if (vpn) _clashApiPort = clashPort;

  // 2, 3. sing-box's configuration (VPN mode), then Xray's: made and written off this thread, since
  // Xray's grows with the key's entries and each write waits for the disk (a copy of the key shares
  // its entries; the connection may sort them meanwhile).
  struct WriteErrors {
    std::optional<QString> singBox, xray;
  };
  QFuture<WriteErrors> writing = QtConcurrent::run(
      [key = VpnKeyNew(*key), singBoxPath = vpn ? base.filePath(kSingConfig) : QString(),
       xrayPath = base.filePath(kXrayConfig), proxy = *proxyPort, api = *apiPort, clash = clashPort.value_or(0),
       probe = _env.connectivityCheckUrl] {
        WriteErrors errors;
        if (!singBoxPath.isEmpty()) errors.singBox = writeFile(singBoxPath, GetConfig::singBoxTun(proxy, clash));
        if (!errors.singBox)
          errors.xray = writeFile(xrayPath, GetConfig::xrayVless(key, proxy, api, singBoxPath.isEmpty(), probe));
        return errors;
      });
  const WriteErrors writeErrors = co_await writing;
  if (!stillWanted()) co_return;
  if (writeErrors.singBox) co_return _fail(QStringLiteral("Write sing-box configuration failed: ") + *writeErrors.singBox);
  if (writeErrors.xray) co_return _fail(QStringLiteral("Write xray configuration failed: ") + *writeErrors.xray);

  // 4. Stale adapters, unless there are so many that removing them would hold the connect up.
  const int stale = co_await _env.netAdapters.getQuantityUnknowns();
  if (!stillWanted()) co_return;
  if (stale < 3) {
    co_await _env.netAdapters.deleteUnknowns();
    if (!stillWanted()) co_return;
  }

  // 5, 6. The cores, each under the job.
  if (vpn && !co_await _startCore(QStringLiteral("sing-box"), kSingConfig, QStringLiteral("Sing box error: "),
                                 QStringLiteral("Start sing-box failed: "),
                                 QStringLiteral("Assign sing-box to job failed: "), attempt))
    co_return;
  if (!stillWanted()) co_return;
  if (!co_await _startCore(QStringLiteral("xray"), kXrayConfig, QStringLiteral("Xray error: "),
                          QStringLiteral("Start xray failed: "), QStringLiteral("Assign xray to job failed: "), attempt))
    co_return;
  if (!stillWanted()) co_return;

  // 7. The system proxy (proxy mode).
  if (!vpn) {
    const DllResult<QString> set = _env.dll.setSystemProxy(*proxyPort);
    const QString result = set.ok() ? set.value() : set.error().text();
    if (result != QStringLiteral("success")) {
      _env.dll.setSystemProxy(std::nullopt);
      _killCores();
      // A desktop without proxy settings the library knows: say so in the user's language.
      if (result == QLatin1String(kNoProxySettings)) co_return _fail(_text(QStringLiteral("systemProxyNotSet")));
      co_return _fail(QStringLiteral("System proxy setting failed: ") + result);
    }
  }

  // 8. The control channel's module loads on a worker while the cores open their ports. Only now:
  // while a module is being loaded, the window's own use of the loader (the native library, a thread
  // started) would wait for it.
  QFuture<void> controlModule = XrayApi::preload();

  // 9. Give the cores a moment to open their ports.
  co_await QCoro::sleepFor(_timing.pause);
  if (!stillWanted()) co_return;
  if (!controlModule.isFinished()) {
    co_await controlModule;
    if (!stillWanted()) co_return;
  }

  // 10. The control channel; a call ends within the time limit of every request of a tick.
  _channel = std::make_unique<XrayApi>(quint16(*apiPort), _timing.requestLimit);
  _changeState(ConnectionProviderState::connect);

  // 11. First readings.
  _checkConnection();
  _getCurrentVlessStatic();
  _getPings();
  _sortLocationsByType();
  utils::deleteConnections(_clashApiPort, _timing.requestLimit);
}

QCoro::Task<bool> ConnectionProvider::_startCore(const QString &name, const QString &configFile,
                                                const QString &errorPrefix, const QString &startFailure,
                                                const QString &assignFailure, quint64 attempt) {
  QPointer<ConnectionProvider> self(this);
  const QString program = _env.paths.core(name);
  auto *core = new CoreProcess(program, {QStringLiteral("run"), QStringLiteral("-c"), configFile},
                               _env.paths.runtime, this);
  // Watching starts before the program does, so no output and no early exit is missed.
  QObject::connect(core, &CoreProcess::fatalOutput, this,
                   [this, attempt, errorPrefix](const QString &chunk) { _onCoreFailure(attempt, errorPrefix + chunk); });
  QObject::connect(core, &CoreProcess::exited, this,
                   [this, attempt, errorPrefix](const QString &reason) { _onCoreFailure(attempt, errorPrefix + reason); });
  QString error;
  const bool started = co_await core->start(&error);
  if (!self) co_return false;
  if (attempt != _attempt) {
    core->kill();
    core->deleteLater();
    co_return false;
  }
  auto killAll = [&] {
    core->kill();
    core->deleteLater();
    _killCores();
  };
  if (!started) {
    killAll();
    _fail(startFailure + error);
    co_return false;
  }
  const DllResult<QString> assignment = _env.dll.assignToJobObject(core->processId());
  const QString assigned =
      assignment.ok() ? assignment.value() : QStringLiteral("Error: ") + assignment.error().text();
  if (assigned.contains(QLatin1String("Error"))) {
    killAll();
    _fail(assignFailure + assigned);
    co_return false;
  }
  _cores.append(core);
  co_return true;
}

void ConnectionProvider::_onCoreFailure(quint64 attempt, const QString &text) {
  if (attempt != _attempt) return;
  _disconnectAfterCoreFailure(text);
}

QCoro::Task<> ConnectionProvider::_disconnectAfterCoreFailure(QString text) {
  qCDebug(lcConnection).noquote() << text;
  _setError(text);
  co_await disconnect();
}

QCoro::Task<> ConnectionProvider::disconnect() {
  const quint64 attempt = ++_attempt;
  _changeState(ConnectionProviderState::disconnecting);
  if (_currentKey) {
    _currentKey->currentTag.reset();
    _currentKey->balancerTag.reset();
  }
  _currentKey.reset();
  _releaseChannel();
  _clashApiPort.reset();
  _stopCores();
  co_await _disconnectWindows(attempt);
}

QCoro::Task<> ConnectionProvider::_disconnectWindows(quint64 attempt) {
  QPointer<ConnectionProvider> self(this);
  if (const std::optional<DllError> error = _stopCoresAndProxy()) {
    _setError(QStringLiteral("Stopping VPN error: ") + error->text());
    Q_EMIT changed();
  }
  _env.netAdapters.deleteUnknowns();

  co_await QCoro::sleepFor(_timing.pause);
  // A connect that began meanwhile owns the state now.
  if (!self || attempt != _attempt) co_return;
  _changeState(ConnectionProviderState::disconnect);
}
