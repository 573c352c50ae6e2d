#pragma once

#include "base/preferences.h"
#include "keys/vpn_key_new.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>

// The user's access keys, in the order they were added: loaded from the preferences store at
// creation (with a one-time migration of the older stored form), saved whole after every change,
// and refreshed from their subscriptions in the background, 10 seconds after creation and then
// every hour. Screens read vpnKeys(), rebuild on changed() and call the three operations.
class VpnKeysProvider : public QObject {
  Q_OBJECT

 public:
  struct Timing {
    std::chrono::milliseconds initialRefresh{10000};
    std::chrono::milliseconds refreshPeriod{3600000};
    // The stored list's entries are made once start() is called (the program calls it after the
    // window's first frame, so that the work does not delay it) or once something waits for them;
    // otherwise a large list's at once on a worker, a small list's while the provider is made.
    bool entriesWaitForStart = false;
  };

  // Starts the loading and the refresh timers; neither is waited for.
  VpnKeysProvider(Preferences &preferences, VpnKeyNew::ExtractOptions extract, QObject *parent = nullptr);
  VpnKeysProvider(Preferences &preferences, VpnKeyNew::ExtractOptions extract, Timing timing, QObject *parent = nullptr);
  ~VpnKeysProvider() override;

  const QList<VpnKeyPtr> &vpnKeys() const { return _vpnKeys; }
  // True while the keys of the older stored form are being migrated (the window lies under a veil).
  bool isMigrating() const { return _isMigrating; }
  bool isRefreshing() const { return _isRefreshing; }
  // True once the stored keys are in the list with all their entries. A large stored list shows its
  // keys at once and has their entries made off this thread: until then, whatever needs the entries
  // (a connect, a refresh, a save) waits for them (whenLoaded).
  bool isLoaded() const { return _isLoaded; }
  // Done once isLoaded(); never done when the provider goes first. Starts making the entries if
  // they wait for start().
  QCoro::Task<> whenLoaded();
  // Starts making the entries of a large stored list that wait for it (see Timing).
  void start();
  // True while the list is being written to the store (its text is made off this thread).
  bool isSaving() const { return _isSaving; }

  // Appends `key`, unless it has a subscription link that a listed key has too (then false).
  bool addKey(VpnKeyPtr key);
  // Makes a key of `text` as of pasted text (a subscription link is downloaded), names it `title` and
  // adds it, however long the download takes and whoever asked for it is still there. False when
  // the text gives no key.
  QCoro::Task<bool> addFromText(QString text, QString title);
  // Puts `key` in place of the listed key with its id; nothing happens when there is none.
  void changeKey(VpnKeyPtr key);
  // Removes the listed key with the id of `key`; nothing happens when there is none.
  void deleteKey(const VpnKeyNew &key);
  // How a refresh on demand ended.
  enum class KeyRefresh {
    refreshed,  // the key has the fresh entries
    failed,     // nothing came within the limit, or nothing usable
    dropped,    // the key was removed, or its link changed, while it was downloading
  };
  // Downloads the subscription of the listed key with `id` again, for at most `limit` (the download
  // is ended then), and gives the fresh entries to the key as it is stored when they arrive, if it
  // still has the link they came from. Everything else of the stored key stands: an edit saved
  // meanwhile is not undone.
  QCoro::Task<KeyRefresh> refreshKey(QString id, std::chrono::milliseconds limit);
  // Stops both refresh timers.
  void dispose();

 Q_SIGNALS:
  void changed();
  // The stored keys and their entries are all in the list.
  void loaded();
  // A save has reached the store and no other is waiting.
  void saved();

 private:
  QCoro::Task<> _readVpnKeysFromStorage();
  void _startSubscriptionRefresh();
  QCoro::Task<> _refreshAllSubscriptions();
  QCoro::Task<> _refreshSubscription(VpnKeyPtr key);
  // The listed key with `id`, when it still has `link`; null (with a line naming `title`) otherwise.
  VpnKeyPtr _stillListed(const QString &id, const std::optional<QString> &link, const QString &title) const;
  void _saveVpnKeysToStorage();
  QCoro::Task<> _runSaves();
  // The stored list's entries, made off this thread, given to the keys shown meanwhile.
  QCoro::Task<> _readEntries(Preferences::RawText stored);
  void _takeEntries(QList<VpnKeyNew> full);
  // `releaseMemory`: give the heap's free memory back (after a large list).
  void _finishLoading(bool releaseMemory);
  qsizetype _indexOf(const QString &id) const;

  Preferences &_preferences;
  const VpnKeyNew::ExtractOptions _extract;
  const Timing _timing;
  QTimer _initialRefreshTimer;
  QTimer _refreshTimer;
  QList<VpnKeyPtr> _vpnKeys;
  bool _isMigrating = false;
  bool _isRefreshing = false;
  bool _isLoaded = false;
  bool _saveWhenLoaded = false;
  bool _isSaving = false;
  bool _saveWanted = false;
  // The keys shown before their entries were made, which take them once made.
  QList<VpnKeyPtr> _waitingForEntries;
  QFuture<QList<VpnKeyNew>> _entries;
  bool _isReadingEntries = false;
  // The stored list's text while its entries wait for start().
  std::optional<Preferences::RawText> _heldEntries;
};
