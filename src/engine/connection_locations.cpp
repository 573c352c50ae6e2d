// The connection's location work: the active location and the pings read from Xray's control API,
// the user's pin, the picker's order, the connectivity check and the fallback controller.
#include "base/log.h"
#include "base/preferences.h"
#include "engine/connection_provider.h"
#include "engine/connection_utils.h"
#include "engine/get_config.h"
#include "engine/location_sort.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

Q_DECLARE_LOGGING_CATEGORY(lcConnection)

namespace {

// From this many entries a sort is compared on a worker: about 5 ms of the window's time at 10,000.
constexpr qsizetype kSortOffThreadFrom = 2000;

}  // namespace

namespace VpnService {
// The user's last location choice; the empty text is the automatic choice.
void saveLastTag(Preferences &preferences, const QString &tag) { preferences.writeLastTag(tag); }
}  // namespace VpnService

void ConnectionProvider::_resetFallback() {
  _fallback = {};
  ++_fallbackEpoch;
}

QCoro::Task<> ConnectionProvider::changeLocation(std::optional<QString> tag) {
  QPointer<ConnectionProvider> self(this);
  if (!_connected()) co_return;
  const QString target = tag.value_or(QString());
  VpnService::saveLastTag(_env.preferences, target);
  _resetFallback();  // a user's choice ends any reserve pin
  // Awaited before the balancer is read: the core serves calls concurrently, so a read sent
  // right behind the override could be answered first and show the old pin.
  const XrayResult<void> result = co_await _overrideBalancer(target);
  if (!self) co_return;
  if (!result.ok()) qCDebug(lcConnection).noquote() << "ERROR changeLocation: " + result.error().text();
  utils::deleteConnections(_clashApiPort, _timing.requestLimit);
  co_await _getCurrentVlessStatic();
}

QCoro::Task<XrayResult<void>> ConnectionProvider::_overrideBalancer(QString target) {
  QPointer<ConnectionProvider> self(this);
  ++_overrideEpoch;
  XrayResult<void> result = co_await _channel->overrideBalancerTarget(GetConfig::kBalancerTag, std::move(target));
  if (self) ++_overrideEpoch;
  co_return result;
}

QCoro::Task<> ConnectionProvider::_getCurrentVlessStatic() {
  QPointer<ConnectionProvider> self(this);
  if (!_connected()) {
    if (_currentKey) {
      _currentKey->currentTag.reset();
      _currentKey->balancerTag.reset();
    }
    co_return;
  }
  const VpnKeyPtr key = _currentKey;
  const quint64 epoch = _overrideEpoch;
  const XrayResult<BalancerInfo> info = co_await _channel->getBalancerInfo(GetConfig::kBalancerTag);
  if (!self) co_return;
  // An override sent meanwhile makes this answer stale; the read that follows the override counts.
  if (epoch != _overrideEpoch) co_return;
  if (!info.ok()) {
    qCDebug(lcConnection).noquote() << "_getCurrentVlessStatic ERROR: " + info.error().text();
    key->currentTag.reset();
    key->balancerTag.reset();
  } else {
    qCDebug(lcConnection).noquote() << "balancerInfo: " + info.value().text;
    // The balancer names one tag; a list of several matches no entry and changes nothing.
    const QString pick = info.value().principleTargets.join(QStringLiteral(", "));
    // Looked up through the const key: a list shared with a sort on a worker is not copied for it.
    const VpnKeyNew &known = *key;
    if (known.entryWithTag(pick)) key->balancerTag = pick;
    const QString pinned = info.value().overrideTarget;
    if (pinned.isEmpty()) {
      key->currentTag.reset();
    } else if (known.entryWithTag(pinned)) {
      key->currentTag = pinned;
    } else {
      qCDebug(lcConnection).noquote() << "_getCurrentVlessStatic ERROR: the override names no entry: " + pinned;
      key->currentTag.reset();
      key->balancerTag.reset();
    }
  }
  const VlessStaticNew *current = key->currentVlessStatic();
  qCDebug(lcConnection).noquote() << "_getCurrentVlessStatic _currentKey?.currentVlessStatic?.title: " +
                                         (current ? current->title : QStringLiteral("null"));
  if (_state == ConnectionProviderState::connect) Q_EMIT changed();
}

QCoro::Task<> ConnectionProvider::_getPings() {
  QPointer<ConnectionProvider> self(this);
  if (!_connected()) {
    if (_currentKey)
      for (VlessStaticNew &entry : _currentKey->vlessStatics) entry.ping.reset();
    co_return;
  }
  const VpnKeyPtr key = _currentKey;
  const XrayResult<QList<OutboundStatus>> statuses = co_await _channel->getOutboundStatus();
  if (!self) co_return;
  if (statuses.ok()) {
    // Found by tag through an index: an answer names each of a key's thousands of entries.
    QList<VlessStaticNew> &entries = key->vlessStatics;
    QHash<QString, qsizetype> byTag;
    byTag.reserve(entries.size());
    for (qsizetype i = entries.size() - 1; i >= 0; --i) byTag.insert(entries.at(i).tag, i);  // the first wins
    for (const OutboundStatus &status : statuses.value()) {
      const auto found = byTag.constFind(status.outboundTag);
      // An outbound this key does not know ends the reading of this answer.
      if (found == byTag.cend()) break;
      entries[*found].ping = status.delay == OutboundStatus::kDeadDelay ? VlessStaticNew::kNoAnswer : int(status.delay / 2);
    }
  } else {
    qCDebug(lcConnection).noquote() << "_getPings ERROR: " + statuses.error().text();
  }
  if (_sortType == VlessSortType::byPing)
    _sortLocationsByType();
  else
    Q_EMIT changed();
}

void ConnectionProvider::_sortLocationsByType() {
  if (!_connected()) return;
  ++_sortRequest;
  if (_currentKey->vlessStatics.size() >= kSortOffThreadFrom) {
    _sortLocationsOffThread();
    return;
  }
  sortLocations(_currentKey->vlessStatics, _sortType);
  Q_EMIT changed();
}

QCoro::Task<> ConnectionProvider::_sortLocationsOffThread(bool again) {
  QPointer<ConnectionProvider> self(this);
  const quint64 request = _sortRequest;
  const VpnKeyPtr key = _currentKey;
  // Shares the list: a change made to the key's list meanwhile gives that list a block of its own.
  QList<VlessStaticNew> compared = key->vlessStatics;
  QFuture<QList<qsizetype>> comparing = QtConcurrent::run([entries = compared, type = _sortType]() mutable {
    // Let go of the list here, not when the task is deleted, so that it is no longer shared when the
    // order is put in.
    const QList<VlessStaticNew> list = std::move(entries);
    return locationOrder(list, type);
  });
  const QList<qsizetype> order = co_await comparing;
  if (!self || request != _sortRequest || key != _currentKey || !_connected()) co_return;
  if (key->vlessStatics.constData() != compared.constData()) {
    // Changed while it was compared: compare the list as it is now, or, when that happens again (a
    // list changed at every turn), sort it here so that a sort always ends.
    compared = {};
    if (again) {
      sortLocations(key->vlessStatics, _sortType);
      Q_EMIT changed();
    } else {
      ++_sortRequest;
      _sortLocationsOffThread(true);
    }
    co_return;
  }
  compared = {};
  applyLocationOrder(key->vlessStatics, order);
  Q_EMIT changed();
}

void ConnectionProvider::changeSortType(VlessSortType type) {
  if (type == _sortType) return;
  _sortType = type;
  _env.preferences.writeVlessSortType(type);
  _sortLocationsByType();
}

QCoro::Task<> ConnectionProvider::_checkConnection() {
  QPointer<ConnectionProvider> self(this);
  if (_state != ConnectionProviderState::connect) {
    _hasInternet = false;
    Q_EMIT changed();
    co_return;
  }
  const bool answered = co_await utils::checkConnection(_env.connectivityCheckUrl, _timing.requestLimit);
  if (!self) co_return;
  _hasInternet = answered;
  Q_EMIT changed();
}

QCoro::Task<> ConnectionProvider::healthTick() {
  QPointer<ConnectionProvider> self(this);
  _checkConnection();
  _getCurrentVlessStatic();
  co_await _getPings();
  if (!self) co_return;
  _runFallbackController();
}

QCoro::Task<> ConnectionProvider::_setBalancerOverride(std::optional<QString> tag) {
  QPointer<ConnectionProvider> self(this);
  if (!_channel) {
    qCDebug(lcConnection).noquote() << "_setBalancerOverride error: no control channel";
    co_return;
  }
  const XrayResult<void> result = co_await _overrideBalancer(tag.value_or(QString()));
  if (!self) co_return;
  if (!result.ok()) qCDebug(lcConnection).noquote() << "_setBalancerOverride error: " + result.error().text();
  utils::deleteConnections(_clashApiPort, _timing.requestLimit);
}

QCoro::Task<> ConnectionProvider::_runFallbackController() {
  QPointer<ConnectionProvider> self(this);
  if (!_connected()) co_return;
  const fallback::Step step =
      fallback::step(_currentKey->vlessStatics, _currentKey->currentTag.has_value(), _fallback);
  _fallback.primaryAliveTicks = step.ticksBeforeOverride;
  if (step.override == fallback::Step::Override::none) {
    _fallback = step.after;
    co_return;
  }
  Log::log(step.logLine);
  const quint64 epoch = _fallbackEpoch;
  // Built apart from the co_await: GCC 12 destroys a temporary made by ?: inside a co_await twice.
  std::optional<QString> target;
  if (step.override == fallback::Step::Override::pin) target = step.target;
  co_await _setBalancerOverride(std::move(target));
  // A connect or a user's choice meanwhile has the last word.
  if (!self || epoch != _fallbackEpoch) co_return;
  _fallback = step.after;
}
