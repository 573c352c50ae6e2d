#pragma once

#include "base/connect_mode.h"
#include "base/program_paths.h"
#include "engine/core_process.h"
#include "engine/dll.h"
#include "engine/fallback_controller.h"
#include "base/vless_sort_type.h"
#include "engine/xray_api.h"
#include "keys/vpn_key_new.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ConnectionLock;
class NetAdapters;
class Preferences;

enum class ConnectionProviderState { disconnect, connecting, connect, disconnecting, reconnecting };

QString connectionProviderStateName(ConnectionProviderState state);

// The connection's periods and time limits; tests shorten them.
struct ConnectionTiming {
  std::chrono::milliseconds healthPeriod{10000};
  std::chrono::milliseconds pause{1000};         // before `connect`, after a stop
  std::chrono::milliseconds requestLimit{5000};  // connectivity check, clash API, control calls
};

// The connection engine's state holder. It connects an access key by writing both core
// configurations, starting sing-box (VPN mode) and Xray under the native library's job, setting the
// system proxy (proxy mode) and opening the control channel to Xray; it disconnects by stopping the
// cores and clearing the proxy; and every health tick it checks the connection, reads the active
// location and the pings, and runs the fallback controller. Views read it, listen to changed() and
// call its operations.
class ConnectionProvider : public QObject {
  Q_OBJECT
 public:
  using Timing = ConnectionTiming;
  struct Environment {
    Preferences &preferences;
    Dll &dll;
    NetAdapters &netAdapters;
    ProgramPaths paths;            // the cores, and lib_win/ for their configurations and logs
    QString connectivityCheckUrl;  // answers 204 when the internet is reachable
    // Held while this provider may connect; a connect is refused while another program holds it.
    ConnectionLock *connectionLock = nullptr;
    // The user's language for the failures that say what to do; without it the keys themselves.
    std::function<QString(const QString &key)> text = {};
    // Whether sing-box may create the TUN interface; platform::mayCreateTun when not given.
    std::function<bool(const QString &program)> mayCreateTun = {};
    // Done once the keys have all their entries (a large stored list has them made after start); a
    // connect waits for it, with the connecting look.
    std::function<bool()> keysLoaded = {};
    std::function<QCoro::Task<>()> whenKeysLoaded = {};
  };

  explicit ConnectionProvider(Environment environment, Timing timing = {}, QObject *parent = nullptr);
  ~ConnectionProvider() override;

  ConnectionProviderState state() const { return _state; }
  ConnectMode connectMode() const { return _connectMode; }
  const std::optional<QString> &errorMessage() const { return _errorMessage; }
  bool hasInternet() const { return _hasInternet; }
  VlessSortType sortType() const { return _sortType; }
  const VpnKeyPtr &currentKey() const { return _currentKey; }
  // The ports of the current connection (for diagnosis).
  std::optional<int> clashApiPort() const { return _clashApiPort; }
  const fallback::State &fallbackState() const { return _fallback; }

  // Connects `key`, or switches to it when a key is current.
  QCoro::Task<> connect(VpnKeyPtr key);
  // Callable in any state. The cores are stopped and the proxy is off before the first suspension.
  QCoro::Task<> disconnect();
  // Applies at the next connect.
  void changeConnectMode(ConnectMode mode);
  void clearError() { _errorMessage.reset(); }
  void dispose();

  // Pins the balancer to the entry with this tag, or with none returns to the automatic choice.
  QCoro::Task<> changeLocation(std::optional<QString> tag);
  void changeSortType(VlessSortType type);

  // One health tick (also run by the timer).
  QCoro::Task<> healthTick();

 Q_SIGNALS:
  void changed();
  // A failure was just set as errorMessage (one emission per failure, before the notification that
  // shows it): for those who tell the user elsewhere than the card.
  void failed(const QString &text);

 private:
  void _initSortType();
  void _initConnectMode();
  bool _connected() const;
  void _changeState(ConnectionProviderState state);
  void _fail(const QString &text);
  // Sets errorMessage and tells failed(); the caller notifies.
  void _setError(const QString &text);
  QString _text(const QString &key) const { return _env.text ? _env.text(key) : key; }
  void _stopCores();
  void _killCores();
  // The native library's side of a stop: the cores of the job end, the system proxy goes off.
  std::optional<DllError> _stopCoresAndProxy();
  void _releaseChannel();
  QCoro::Task<> _connectWindows(VpnKeyPtr key, quint64 attempt);
  QCoro::Task<bool> _startCore(const QString &name, const QString &configFile, const QString &errorPrefix,
                              const QString &startFailure, const QString &assignFailure, quint64 attempt);
  void _onCoreFailure(quint64 attempt, const QString &text);
  QCoro::Task<> _disconnectAfterCoreFailure(QString text);
  // The native library's side of a disconnect, then the pause and the final state.
  QCoro::Task<> _disconnectWindows(quint64 attempt);

  // Locations, pings and health.
  QCoro::Task<> _getCurrentVlessStatic();
  QCoro::Task<> _getPings();
  QCoro::Task<> _checkConnection();
  // Sorts the current key's entries by the sort type, then says it changed. A key of thousands of
  // entries is compared on a worker over a copy of its list; the order found is put in only if the
  // list has not changed meanwhile. A change starts it over once; a second one has it sorted here.
  void _sortLocationsByType();
  QCoro::Task<> _sortLocationsOffThread(bool again = false);
  QCoro::Task<> _runFallbackController();
  QCoro::Task<> _setBalancerOverride(std::optional<QString> tag);
  // Sends an override; balancer reads that overlap it are dropped (they may show the old pin).
  QCoro::Task<XrayResult<void>> _overrideBalancer(QString target);
  void _resetFallback();

  Environment _env;
  Timing _timing;
  ConnectionProviderState _state = ConnectionProviderState::disconnect;
  ConnectMode _connectMode = ConnectMode::vpn;
  VpnKeyPtr _currentKey;
  std::optional<QString> _errorMessage;
  std::unique_ptr<XrayApi> _channel;
  std::optional<int> _clashApiPort;
  fallback::State _fallback;
  quint64 _fallbackEpoch = 0;  // moves on every reset, so a late controller step does not undo it
  quint64 _overrideEpoch = 0;  // moves as a balancer override is sent and answered; a read that overlaps it is dropped
  QTimer _healthTimer;
  bool _hasInternet = false;
  VlessSortType _sortType = VlessSortType::byPing;
  quint64 _sortRequest = 0;  // moves with every sort asked for; only the latest one's order is put in

  quint64 _attempt = 0;  // moves on every connect and disconnect; a flow that sees it move stops
  QList<QPointer<CoreProcess>> _cores;
};
