#pragma once

#include "app/locale_custom.h"
#include "backend/api.h"

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

class Dll;
class Preferences;
struct Settings;

// The interface state every screen shares: the language (through the localisation table), the
// current tab of the main window, the back-end client and the allowed SNI values. Screens read it,
// rebuild on changed(), and call its operations.
//
// At creation it also clears what an earlier run may have left in the system (an autostart entry,
// a system proxy), applies the stored language and takes the stored SNI list; start() fetches the
// current one.
class AppState : public QObject {
  Q_OBJECT

 public:
  // The main window's tabs: 0 is the VPN tab, 1 the About tab.
  static constexpr int kTabCount = 2;

  // `apiTiming`: the back-end client's time limits (the product's by default).
  AppState(const Settings &settings, Preferences &preferences, Dll &dll, Api::Timing apiTiming = {},
           QObject *parent = nullptr);
  ~AppState() override;

  // The back-end work: fetches the allowed SNI list (not awaited).
  void start();

  Api &api() { return *_api; }

  LocaleCustom &localeCustom() { return _localeCustom; }
  const LocaleCustom &localeCustom() const { return _localeCustom; }
  // The allowed SNI values: the last list the back-end gave, or the stored one.
  const QStringList &snis() const { return _snis; }
  int currentTab() const { return _currentTab; }

  // Shows tab `index` and notifies; an index with no tab is ignored.
  void changeTab(int index);
  // Makes `locale` current (when it is one of the two tables), stores its name and notifies, also
  // when it was current already.
  void changeLocale(const LocaleTable &locale);

  // Whether the program starts when the user logs in (base/autostart.h), read from the entry itself.
  bool autostartEnabled() const;
  // Writes the log-in entry for this program, or removes it, then notifies. The error text, empty
  // when done.
  QString changeAutostart(bool enabled);

  // Removes the autostart entry of older versions and a system proxy left set by a run that ended
  // without disconnecting. Failures of the native library are ignored: start-up goes on.
  void fixOldError();
  // Applies the stored language. When a name is stored the holder notifies, matched or not.
  void initLocale();
  // Fetches the allowed SNI values once: a non-empty list from the back-end replaces the stored one
  // and notifies; no answer, another status or an empty list leaves the stored list in place.
  QCoro::Task<> getAllowedSnis();

 Q_SIGNALS:
  void changed();
  // getAllowedSnis has ended, whatever came of it.
  void snisFetched();

 private:
  Preferences &_preferences;
  Dll &_dll;
  // Shared with a request under way, so that the client outlives the holder until it ends.
  std::shared_ptr<Api> _api;
  LocaleCustom _localeCustom;
  QStringList _snis;
  int _currentTab = 0;
};
