#include "keys/vpn_keys_provider.h"

#include "base/log.h"
#include "base/platform.h"
#include "base/preferences.h"
#include "keys/vpn_key.h"
#include "keys/vpn_key_list_reader.h"

#include "base/http_request.h"

#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace {

const QString kPrefix = QStringLiteral("VpnKeysProvider: ");

// A stored list of fewer bytes has its entries made on this thread, in a few milliseconds: a worker's
// thread and heap would cost more memory than they save time.
constexpr qsizetype kReadAtOnceLimit = 256 * 1024;
// A list of fewer entries is written at once; its text takes a millisecond or two to make.
constexpr qsizetype kSaveAtOnceLimit = 2000;

QString seconds(std::chrono::milliseconds value) {
  if (value.count() % 1000 == 0) return QString::number(value.count() / 1000) + QLatin1Char('s');
  return QString::number(value.count()) + QStringLiteral("ms");
}

// A key that goes (replaced or deleted) is let go of on a worker when this was its last holder: a
// subscription's thousands of entries take milliseconds to free.
void letGo(VpnKeyPtr key) {
  if (!key || key.use_count() > 1 || key->vlessStatics.size() < kSaveAtOnceLimit) return;
  (void)QtConcurrent::run([key = std::move(key)]() mutable { key.reset(); });
}

// The heap's free memory goes back to the system off this thread: it takes milliseconds after a
// large list was made or written.
void releaseFreeMemory() { (void)QtConcurrent::run(platform::releaseFreeMemory); }

std::optional<Json> parseJson(const QString &text) {
  const std::string utf8 = text.toStdString();
  Json parsed = Json::parse(utf8, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace

VpnKeysProvider::VpnKeysProvider(Preferences &preferences, VpnKeyNew::ExtractOptions extract, QObject *parent)
    : VpnKeysProvider(preferences, std::move(extract), Timing{}, parent) {}

VpnKeysProvider::VpnKeysProvider(Preferences &preferences, VpnKeyNew::ExtractOptions extract, Timing timing,
                                 QObject *parent)
    : QObject(parent), _preferences(preferences), _extract(std::move(extract)), _timing(timing) {
  _initialRefreshTimer.setSingleShot(true);
  connect(&_initialRefreshTimer, &QTimer::timeout, this, [this] { _refreshAllSubscriptions(); });
  connect(&_refreshTimer, &QTimer::timeout, this, [this] { _refreshAllSubscriptions(); });
  _readVpnKeysFromStorage();
  _startSubscriptionRefresh();
}

VpnKeysProvider::~VpnKeysProvider() {
  // A change must not be lost with the program: what is still being made is finished here.
  if (!_isLoaded && _heldEntries && (_saveWanted || _saveWhenLoaded)) {
    std::optional<std::string> text = _heldEntries->text();
    _heldEntries.reset();
    _takeEntries(text ? readVpnKeyList(*text) : QList<VpnKeyNew>());
    _isLoaded = true;
  } else if (!_isLoaded && _isReadingEntries) {
    _entries.waitForFinished();
    _takeEntries(_entries.result());
    _isLoaded = true;
  }
  if (_isLoaded && (_saveWanted || _saveWhenLoaded || _isSaving) && _preferences.getInstance())
    _preferences.setUtf8(Preferences::kVpnKeysNew, VpnKeyNew::jsonTextOf(_vpnKeys));
}

QCoro::Task<> VpnKeysProvider::whenLoaded() {
  if (_isLoaded) co_return;
  start();
  if (_isLoaded) co_return;  // a small list is made at once
  co_await qCoro(this, &VpnKeysProvider::loaded);
}

void VpnKeysProvider::start() {
  if (!_heldEntries) return;
  Preferences::RawText stored = std::move(*_heldEntries);
  _heldEntries.reset();
  _readEntries(std::move(stored));
}

qsizetype VpnKeysProvider::_indexOf(const QString &id) const {
  for (qsizetype i = 0; i < _vpnKeys.size(); ++i) {
    if (_vpnKeys.at(i)->id == id) return i;
  }
  return -1;
}

bool VpnKeysProvider::addKey(VpnKeyPtr key) {
  if (key->subscriptionLink) {
    for (const VpnKeyPtr &listed : _vpnKeys) {
      if (listed->subscriptionLink == key->subscriptionLink) return false;
    }
  }
  _vpnKeys.append(std::move(key));
  Q_EMIT changed();
  _saveVpnKeysToStorage();
  return true;
}

QCoro::Task<bool> VpnKeysProvider::addFromText(QString text, QString title) {
  QPointer<VpnKeysProvider> self(this);
  std::optional<VpnKeyNew> key = co_await VpnKeyNew::extractFrom(std::move(text), _extract);
  if (!self || !key) co_return false;
  key->title = std::move(title);
  // A subscription that is stored already is not added twice.
  addKey(std::make_shared<VpnKeyNew>(std::move(*key)));
  co_return true;
}

void VpnKeysProvider::changeKey(VpnKeyPtr key) {
  const qsizetype index = _indexOf(key->id);
  if (index < 0) return;
  // Given back with entries of its own (a refresh): the stored ones are not wanted any more.
  _waitingForEntries.removeOne(key);
  letGo(std::exchange(_vpnKeys[index], std::move(key)));
  Q_EMIT changed();
  _saveVpnKeysToStorage();
}

void VpnKeysProvider::deleteKey(const VpnKeyNew &key) {
  const qsizetype index = _indexOf(key.id);
  if (index < 0) return;
  letGo(_vpnKeys.takeAt(index));
  Q_EMIT changed();
  _saveVpnKeysToStorage();
}

void VpnKeysProvider::dispose() {
  _initialRefreshTimer.stop();
  _refreshTimer.stop();
}

void VpnKeysProvider::_saveVpnKeysToStorage() {
  // Until the stored keys are in the list, a save would write a list without them over them.
  if (!_isLoaded) {
    _saveWhenLoaded = true;
    return;
  }
  if (!_preferences.getInstance()) return;
  // A small list is written at once (a millisecond); a large one's text is made off this thread.
  qsizetype entries = 0;
  for (const VpnKeyPtr &key : std::as_const(_vpnKeys)) entries += key->vlessStatics.size();
  if (entries < kSaveAtOnceLimit && !_isSaving) {
    _preferences.setUtf8(Preferences::kVpnKeysNew, VpnKeyNew::jsonTextOf(_vpnKeys));
    return;
  }
  _saveWanted = true;
  if (!_isSaving) _runSaves();
}

QCoro::Task<> VpnKeysProvider::_runSaves() {
  QPointer<VpnKeysProvider> self(this);
  _isSaving = true;
  // Saves asked for meanwhile become one, of the list as it is then.
  while (_saveWanted) {
    _saveWanted = false;
    // The keys as they are now; their entries are shared, not copied, until this thread changes them.
    QList<VpnKeyPtr> snapshot;
    snapshot.reserve(_vpnKeys.size());
    for (const VpnKeyPtr &key : std::as_const(_vpnKeys)) snapshot.append(std::make_shared<VpnKeyNew>(*key));
    // Handed back through a pointer: a future gives a copy of its result, and the text is megabytes.
    QFuture<std::shared_ptr<Preferences::Written>> writing = QtConcurrent::run([keys = std::move(snapshot)] {
      return std::make_shared<Preferences::Written>(Preferences::written(VpnKeyNew::jsonTextOf(keys)));
    });
    const std::shared_ptr<Preferences::Written> text = co_await writing;
    if (!self) co_return;
    // Tens of megabytes go into the file on a worker too; the store has the list at once.
    QFuture<bool> stored = _preferences.setWrittenInBackground(Preferences::kVpnKeysNew, std::move(*text));
    co_await stored;
    if (!self) co_return;
  }
  _isSaving = false;
  releaseFreeMemory();
  Q_EMIT saved();
}

QCoro::Task<> VpnKeysProvider::_readVpnKeysFromStorage() {
  QPointer<VpnKeysProvider> self(this);
  bool hadLegacy = false;
  bool migratedAny = false;
  std::optional<Preferences::RawText> deferred;
  if (_preferences.getInstance()) {
    if (const auto legacy = _preferences.getString(Preferences::kVpnKeysLegacy)) {
      hadLegacy = true;
      _isMigrating = true;
      Q_EMIT changed();
      const auto records = parseJson(*legacy);
      if (records && records->is_array()) {
        for (const Json &element : *records) {
          const auto record = VpnKey::fromJson(element);
          if (!record) continue;
          auto key = co_await VpnKeyNew::extractFrom(record->access, _extract);
          if (!self) co_return;
          if (!key && record->base64) {
            key = co_await VpnKeyNew::extractFrom(*record->base64, _extract);
            if (!self) co_return;
          }
          if (!key) continue;
          key->title = record->title;
          _vpnKeys.append(std::make_shared<VpnKeyNew>(std::move(*key)));
          migratedAny = true;
        }
      }
    }
    // A list the store left in its file (64 KiB or more) shows its keys at once, found in the file's
    // bytes as they are, and has its entries made later: once they may be (start(), after the first
    // frame), or, when they need not wait, at once off this thread if the list is large.
    std::optional<Preferences::RawText> raw = _preferences.takeRaw(Preferences::kVpnKeysNew);
    if (raw && !hadLegacy && (raw->size >= kReadAtOnceLimit || _timing.entriesWaitForStart)) {
      const QByteArrayView body = raw->body();
      if (std::optional<QList<VpnKeyNew>> headers = readVpnKeyHeadersInText(std::string_view(body.data(), size_t(body.size())))) {
        for (VpnKeyNew &key : *headers) {
          _vpnKeys.append(std::make_shared<VpnKeyNew>(std::move(key)));
          _waitingForEntries.append(_vpnKeys.back());
        }
        deferred = std::move(raw);
      }
    }
    // Otherwise read as it is parsed: a whole document tree of a large subscription is many times its text.
    if (!deferred) {
      const std::optional<std::string> stored = raw ? raw->text() : _preferences.takeUtf8(Preferences::kVpnKeysNew);
      raw.reset();
      if (stored) {
        for (VpnKeyNew &key : readVpnKeyList(*stored)) _vpnKeys.append(std::make_shared<VpnKeyNew>(std::move(key)));
      }
    }
  }
  if (deferred) {
    _heldEntries = std::move(deferred);
    if (!_timing.entriesWaitForStart) start();
    co_return;
  }
  _isLoaded = true;
  const bool save = _saveWhenLoaded || migratedAny;
  _saveWhenLoaded = false;
  if (hadLegacy) {
    // The older form goes in the same write as the list that holds what came of it: a kill between
    // two writes must never leave a store with neither.
    if (save) {
      std::vector<Preferences::Change> changes;
      changes.push_back({Preferences::kVpnKeysNew, VpnKeyNew::jsonTextOf(_vpnKeys)});
      changes.push_back({Preferences::kVpnKeysLegacy, std::nullopt});
      _preferences.update(std::move(changes));
    } else {
      _preferences.remove(Preferences::kVpnKeysLegacy);
    }
    _isMigrating = false;
  } else if (save) {
    _saveVpnKeysToStorage();
  }
  Q_EMIT changed();
  Q_EMIT loaded();
}

QCoro::Task<> VpnKeysProvider::_readEntries(Preferences::RawText stored) {
  QPointer<VpnKeysProvider> self(this);
  if (stored.size < kReadAtOnceLimit) {
    const std::optional<std::string> text = stored.text();
    stored = Preferences::RawText();
    _takeEntries(text ? readVpnKeyList(*text) : QList<VpnKeyNew>());
    _finishLoading(false);
    co_return;
  }
  _isReadingEntries = true;
  // A text that does not decode is no list: no keys, as when it is read at once.
  _entries = QtConcurrent::run([raw = std::move(stored)]() mutable {
    std::optional<std::string> text = raw.text();
    raw = Preferences::RawText();
    return text ? readVpnKeyList(*text) : QList<VpnKeyNew>();
  });
  QFuture<QList<VpnKeyNew>> entries = _entries;
  QList<VpnKeyNew> full = co_await entries;
  if (!self || _isLoaded) co_return;  // gone, or finished by the destructor
  // The future keeps its result while it is held: the keys would share their entries with it, and
  // the first change to one (a ping) would copy them all.
  entries = {};
  _entries = {};
  _isReadingEntries = false;
  _takeEntries(std::move(full));
  _finishLoading(true);
}

void VpnKeysProvider::_takeEntries(QList<VpnKeyNew> full) {
  // The keys shown meanwhile are the objects the views and a connection hold: they take their
  // entries. One the user changed or deleted meanwhile is theirs and stays as it is. One the whole
  // reading does not give (the list's text is broken further on) goes, as it would have at once.
  QHash<QString, qsizetype> byId;
  for (qsizetype i = 0; i < full.size(); ++i) byId.insert(full.at(i).id, i);
  for (const VpnKeyPtr &waiting : std::as_const(_waitingForEntries)) {
    const qsizetype listed = _vpnKeys.indexOf(waiting);
    if (listed < 0) continue;
    const auto found = byId.constFind(waiting->id);
    if (found == byId.cend()) {
      _vpnKeys.removeAt(listed);
      continue;
    }
    waiting->vlessStatics = std::move(full[*found].vlessStatics);
  }
  _waitingForEntries.clear();
}

void VpnKeysProvider::_finishLoading(bool releaseMemory) {
  _isLoaded = true;
  if (releaseMemory) releaseFreeMemory();
  const bool save = std::exchange(_saveWhenLoaded, false);
  if (save) _saveVpnKeysToStorage();
  Q_EMIT changed();
  Q_EMIT loaded();
}

void VpnKeysProvider::_startSubscriptionRefresh() {
  _initialRefreshTimer.stop();
  _refreshTimer.stop();
  _initialRefreshTimer.start(_timing.initialRefresh);
  _refreshTimer.start(_timing.refreshPeriod);
  Log::log(kPrefix + QStringLiteral("subscription auto-refresh started, initial delay=%1, period=%2 (isDev=false)")
                         .arg(seconds(_timing.initialRefresh), seconds(_timing.refreshPeriod)));
}

QCoro::Task<> VpnKeysProvider::_refreshAllSubscriptions() {
  if (_isRefreshing) {
    Log::log(kPrefix + QStringLiteral("previous subscription refresh still in flight, skipping tick"));
    co_return;
  }
  QPointer<VpnKeysProvider> self(this);
  _isRefreshing = true;
  // A refresh replaces entries: never those still being read from the store.
  co_await whenLoaded();
  if (!self) co_return;
  QList<VpnKeyPtr> snapshot;
  for (const VpnKeyPtr &key : _vpnKeys) {
    if (key->subscriptionLink && !key->subscriptionLink->isEmpty()) snapshot.append(key);
  }
  if (!snapshot.isEmpty()) {
    Log::log(kPrefix + QStringLiteral("refreshing %1 subscription(s)").arg(snapshot.size()));
    try {
      for (const VpnKeyPtr &key : snapshot) {
        co_await _refreshSubscription(key);
        if (!self) co_return;
      }
    } catch (const std::exception &) {
      // Each key logs its own failures; the pass must end either way.
    }
  }
  _isRefreshing = false;
}

QCoro::Task<> VpnKeysProvider::_refreshSubscription(VpnKeyPtr key) {
  QPointer<VpnKeysProvider> self(this);
  const QString title = key->title;
  try {
    auto fresh = co_await VpnKeyNew::extractFrom(*key->subscriptionLink, _extract);
    if (!self) co_return;
    if (!fresh) {
      Log::log(kPrefix + QStringLiteral("refresh failed for \"%1\" — extractFrom returned null").arg(title));
      co_return;
    }
    if (fresh->vlessStatics.isEmpty()) {
      Log::log(kPrefix + QStringLiteral("refresh skipped for \"%1\" — fresh subscription has no statics").arg(title));
      co_return;
    }
    const VpnKeyPtr current = _stillListed(key->id, key->subscriptionLink, title);
    if (!current) co_return;
    const qsizetype index = _indexOf(current->id);
    fresh->id = current->id;
    fresh->title = current->title;
    const qsizetype count = fresh->vlessStatics.size();
    letGo(std::exchange(_vpnKeys[index], std::make_shared<VpnKeyNew>(std::move(*fresh))));
    Q_EMIT changed();
    _saveVpnKeysToStorage();
    Log::log(kPrefix + QStringLiteral("refreshed \"%1\" — %2 statics").arg(title, QString::number(count)));
  } catch (const std::exception &error) {
    Log::log(kPrefix + QStringLiteral("refresh error for \"%1\": %2").arg(title, QString::fromUtf8(error.what())));
  }
}

VpnKeyPtr VpnKeysProvider::_stillListed(const QString &id, const std::optional<QString> &link,
                                        const QString &title) const {
  const qsizetype index = _indexOf(id);
  if (index < 0) {
    Log::log(kPrefix + QStringLiteral("refresh dropped for \"%1\" — key was removed during refresh").arg(title));
    return nullptr;
  }
  // The user may have saved an edited form of this key while it was downloading: their title
  // and link stand, and entries fetched from a link they replaced are not theirs any more.
  const VpnKeyPtr &current = _vpnKeys.at(index);
  if (current->subscriptionLink != link) {
    Log::log(kPrefix + QStringLiteral("refresh dropped for \"%1\" — key was changed during refresh").arg(title));
    return nullptr;
  }
  return current;
}

QCoro::Task<VpnKeysProvider::KeyRefresh> VpnKeysProvider::refreshKey(QString id, std::chrono::milliseconds limit) {
  QPointer<VpnKeysProvider> self(this);
  // A refresh replaces entries: never those still being read from the store.
  co_await whenLoaded();
  if (!self) co_return KeyRefresh::dropped;
  const qsizetype index = _indexOf(id);
  if (index < 0) co_return KeyRefresh::dropped;
  const VpnKeyPtr started = _vpnKeys.at(index);
  if (!started->subscriptionLink || started->subscriptionLink->isEmpty()) co_return KeyRefresh::failed;
  const std::optional<QString> link = started->subscriptionLink;
  const QString title = started->title;

  // The limit ends the download itself, so nothing of it arrives after the answer was given.
  VpnKeyNew::ExtractOptions options = _extract;
  options.abort = std::make_shared<HttpAbort>();
  QTimer limitTimer;
  limitTimer.setSingleShot(true);
  connect(&limitTimer, &QTimer::timeout, options.abort.get(), &HttpAbort::abort);
  limitTimer.start(limit);
  std::optional<VpnKeyNew> fresh = co_await VpnKeyNew::extractFrom(*link, options);
  if (!self) co_return KeyRefresh::dropped;
  if (!fresh || fresh->vlessStatics.isEmpty()) {
    Log::log(kPrefix + QStringLiteral("refresh failed for \"%1\"").arg(title));
    co_return KeyRefresh::failed;
  }
  const VpnKeyPtr current = _stillListed(id, link, title);
  if (!current) co_return KeyRefresh::dropped;
  // The key as stored now, with the fresh entries; the pinned entry stays pinned while its tag is there.
  fresh->id = current->id;
  fresh->title = current->title;
  fresh->balancerTag = current->balancerTag;
  fresh->currentTag = current->currentTag;
  const qsizetype count = fresh->vlessStatics.size();
  letGo(std::exchange(_vpnKeys[_indexOf(id)], std::make_shared<VpnKeyNew>(std::move(*fresh))));
  Q_EMIT changed();
  _saveVpnKeysToStorage();
  Log::log(kPrefix + QStringLiteral("refreshed \"%1\" — %2 statics").arg(title, QString::number(count)));
  co_return KeyRefresh::refreshed;
}
