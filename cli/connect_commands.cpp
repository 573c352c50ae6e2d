// connect: a stored key connected without the window, for diagnosis on a machine without a screen.
#include "cli_command.h"

#include "base/preferences.h"
#include "app/locale_custom.h"
#include "app/quit_signals.h"
#include "base/settings.h"
#include "engine/connection_lock.h"
#include "engine/connection_provider.h"
#include "engine/dll.h"
#include "engine/net_adapters.h"
#include "keys/vpn_key_new.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>

namespace {

// Exit codes beyond the usual 0 (ended on request), 1 (failed) and 2 (wrong arguments).
constexpr int kFolderBusy = 3;  // another connection runs in this folder

// The active location and every entry's ping, after a health tick.
void printReadings(const VpnKeyNew &key) {
  const VlessStaticNew *active = key.currentVlessStatic() ? key.currentVlessStatic() : key.balancerVlessStatic();
  QString text = QStringLiteral("location: %1%2\n")
                     .arg(active ? active->title : QStringLiteral("(unknown)"),
                          key.currentVlessStatic() ? QStringLiteral(" (pinned)") : QStringLiteral(" (auto)"));
  for (const VlessStaticNew &entry : key.vlessStatics) {
    const QString ping = !entry.ping                                  ? QStringLiteral("-")
                         : *entry.ping == VlessStaticNew::kNoAnswer ? QStringLiteral("no answer")
                                                                      : QStringLiteral("%1 ms").arg(*entry.ping);
    text += QStringLiteral("  ping %1: %2\n").arg(entry.title, ping);
  }
  consoleWrite(text.toUtf8());
}

// Runs one connection until it is asked to end (Ctrl-C, TERM, the time limit) and the cores are gone.
class ConnectSession : public QObject {
 public:
  ConnectSession(VpnKeyPtr key, ConnectMode mode, std::optional<int> seconds, const ProgramPaths &paths,
                 ConnectionLock &lock)
      : _key(std::move(key)),
        _settings(Settings::load()),
        _preferences(_scratch.path()),  // the user's own store is left alone
        _dll(paths.base),
        // The session drives the health ticks itself, so it can print after each one.
        _provider(ConnectionProvider::Environment{_preferences, _dll, _adapters, paths,
                                                  _settings.connectivityCheckUrl, &lock,
                                                  // The tool speaks English.
                                                  [english = LocaleCustom::englishTable({})](const QString &key) {
                                                    return english.value(key);
                                                  }},
                  ConnectionTiming{std::chrono::hours(24)}) {
    _provider.changeConnectMode(mode);
    QObject::connect(&_provider, &ConnectionProvider::changed, this, [this] { onChanged(); });
    QObject::connect(&_signals, &QuitSignals::quitRequested, this, [this] { stop(); });
    QObject::connect(&_ticks, &QTimer::timeout, this, [this] { tick(); });
    if (seconds) QTimer::singleShot(std::chrono::seconds(*seconds), this, [this] { stop(); });
  }

  int run() {
    // Begun from the running event loop: a connect can fail before its first wait, and ending the
    // loop before it runs does nothing.
    QTimer::singleShot(0, this, [this] { begin(); });
    return QCoreApplication::exec();
  }

 private:
  void begin() {
    // This folder is ours now, so a proxy an earlier run left set is switched off; the library's
    // first call also ends the cores of a run that died (they would hold the TUN device).
    // Without the library the call fails, and the connect reports it.
    _dll.cleanProxy();
    _provider.connect(_key);
  }

  void onChanged() {
    const ConnectionProviderState state = _provider.state();
    if (state == _last) return;
    _last = state;
    consoleWrite(QStringLiteral("state: %1\n").arg(connectionProviderStateName(state)).toUtf8());
    if (state == ConnectionProviderState::connect) {
      _ticks.start(ConnectionTiming{}.healthPeriod);
      tick();
    }
    if (state == ConnectionProviderState::disconnect) {
      _ticks.stop();
      if (auto error = _provider.errorMessage()) {
        writeError(QStringLiteral("error: ") + *error);
        _exitCode = 1;
      }
      if (_stopping || _provider.errorMessage()) QCoreApplication::exit(_exitCode);
    }
  }

  QCoro::Task<> tick() {
    QPointer<ConnectSession> self(this);
    co_await _provider.healthTick();
    if (!self || _provider.state() != ConnectionProviderState::connect) co_return;
    printReadings(*_key);
  }

  void stop() {
    if (_stopping) return;
    _stopping = true;
    if (_provider.state() == ConnectionProviderState::disconnect)
      QCoreApplication::exit(_exitCode);
    else
      _provider.disconnect();
  }

  VpnKeyPtr _key;
  QTemporaryDir _scratch;
  Settings _settings;
  Preferences _preferences;
  Dll _dll;
  NetAdapters _adapters;
  ConnectionProvider _provider;
  QuitSignals _signals;
  QTimer _ticks;
  std::optional<ConnectionProviderState> _last;
  bool _stopping = false;
  int _exitCode = 0;
};

int connectKey(const QStringList &arguments) {
  QStringList rest = arguments;
  const bool proxy = rest.removeAll(QStringLiteral("--proxy")) > 0;
  std::optional<int> seconds;
  const qsizetype at = rest.indexOf(QStringLiteral("--seconds"));
  if (at >= 0) {
    bool ok = false;
    const int value = at + 1 < rest.size() ? rest.at(at + 1).toInt(&ok) : 0;
    if (!ok || value <= 0) {
      writeError(QStringLiteral("kelmovpn-cli connect: --seconds needs a positive number"));
      return 2;
    }
    seconds = value;
    rest.remove(at, 2);
  }
  if (rest.size() != 1) {
    writeError(QStringLiteral("usage: kelmovpn-cli connect KEYFILE [--proxy] [--seconds N]"));
    return 2;
  }
  QFile file(rest.front());
  if (!file.open(QIODevice::ReadOnly)) {
    writeError(QStringLiteral("kelmovpn-cli connect: cannot read %1: %2").arg(rest.front(), file.errorString()));
    return 1;
  }
  const QByteArray text = file.readAll();
  const Json json = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  std::optional<VpnKeyNew> key = json.is_object() ? VpnKeyNew::fromJson(json) : std::nullopt;
  if (!key) {
    writeError(QStringLiteral("kelmovpn-cli connect: %1 does not hold a key's stored form").arg(rest.front()));
    return 1;
  }
  // The cores of ./lib_win when there is one (a build tree, an unpacked archive), else the installed
  // program's, with the run-time files where the client of that folder would put them.
  const ProgramPaths paths = ProgramPaths::forBase(
      QFileInfo::exists(QStringLiteral("lib_win")) ? QDir::currentPath() : ProgramPaths::installedBase());
  ConnectionLock lock(paths.runtime);
  if (!lock.tryLock()) {
    if (lock.heldByAnother()) {
      writeError(QStringLiteral("kelmovpn-cli connect: another connection is running in this folder (%1); end it first")
                     .arg(lock.failure()));
      return kFolderBusy;
    }
    writeError(QStringLiteral("kelmovpn-cli connect: no connection lock (%1)").arg(lock.failure()));
  }
  ConnectSession session(std::make_shared<VpnKeyNew>(std::move(*key)), proxy ? ConnectMode::proxy : ConnectMode::vpn,
                         seconds, paths, lock);
  return session.run();
}

}  // namespace

QList<CliCommand> connectCommands() {
  return {{QStringLiteral("connect"), QStringLiteral("KEYFILE [--proxy] [--seconds N]"),
           QStringLiteral("connects the key stored in KEYFILE with the cores in ./lib_win, or else the installed "
                          "program's (VPN mode, or the system proxy with --proxy), prints each state change and, after each health tick, the active "
                          "location and the pings; disconnects on Ctrl-C, TERM or after N seconds. Exits with 0 "
                          "when it ended on request, 1 when the connection failed, 2 on wrong arguments, 3 while "
                          "the client or another connect runs in this folder"),
           &connectKey}};
}
