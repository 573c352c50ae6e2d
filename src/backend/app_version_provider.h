#pragma once

#include "base/preferences.h"
#include "base/settings.h"
#include "backend/app_version.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// The check period and the time limit of one request; tests shorten them.
struct AppVersionProviderTiming {
  std::chrono::milliseconds checkPeriod = std::chrono::seconds(900);
  std::chrono::milliseconds requestLimit = std::chrono::seconds(10);
};

// What the admin back-end thinks of the running build, asked at creation and every 15 minutes:
// the running build (currentVersion), the build offered as an update (newVersion) and the stable
// build to return to from a beta (oldVersion), plus the user's wish to be offered beta builds.
// The facts below are worked out afresh on every read. Notifies whenever they may have changed.
class AppVersionProvider : public QObject {
  Q_OBJECT

 public:
  // The running build, as the main window shows it after a "v".
  static constexpr const char *kRunningVersion = KELMO_VERSION;

  using Timing = AppVersionProviderTiming;

  // Loads the beta wish. `preferences` must outlive the provider.
  AppVersionProvider(const Settings &settings, Preferences &preferences, Timing timing = {}, QObject *parent = nullptr);

  // The first check (not awaited), the store check and the timer. Later calls, and calls after
  // dispose(), do nothing.
  void start();

  const std::optional<AppVersion> &currentVersion() const { return _currentVersion; }
  const std::optional<AppVersion> &newVersion() const { return _newVersion; }
  const std::optional<AppVersion> &oldVersion() const { return _oldVersion; }
  bool isReceiveBetaVersion() const { return _isReceiveBetaVersion; }
  bool isDisposed() const { return _isDisposed; }

  // An update may be offered: a stable one, or a beta one to a user who wants betas while the
  // running build has a beta beside it.
  bool hasOptionalUpdate() const;
  // The running build must not be used any more, and there is something to update to.
  bool isForbiddenVersion() const;
  // The running build is a beta and there is a stable build to return to.
  bool hasReverseToStable() const;

  // The request body: os, version and lang, in this order.
  QByteArray requestBody();

  // One check; replaces the records on 200, keeps them on another 2xx, clears them on any failure.
  QCoro::Task<> checkAppVersion();
  void initIsReseiveBetaVersion();
  void changeIsReseiveBetaVersion(bool value);
  // Stops the timer and silences every later notification, also of checks still under way.
  void dispose();

 Q_SIGNALS:
  void changed();

 private:
  QCoro::Task<> _checkStore();
  void _notify();

  bool _started = false;
  const QString _endpoint;
  const QString _accessCode;  // secret
  const std::chrono::milliseconds _requestLimit;
  Preferences &_preferences;
  std::optional<AppVersion> _currentVersion;
  std::optional<AppVersion> _newVersion;
  std::optional<AppVersion> _oldVersion;
  bool _isReceiveBetaVersion = false;
  bool _isDisposed = false;
  QTimer _checkTimer;
};
