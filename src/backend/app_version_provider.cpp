#include "backend/app_version_provider.h"

#include "backend/admin_request.h"
#include "backend/store_update_checker.h"
#include "base/console.h"
#include "base/json.h"
#include "base/platform.h"

#include <QPointer>


namespace {

bool hasLink(const std::optional<AppVersion> &version) { return version && !version->downloadUrls.isEmpty(); }

}  // namespace

AppVersionProvider::AppVersionProvider(const Settings &settings, Preferences &preferences, Timing timing,
                                       QObject *parent)
    : QObject(parent),
      _endpoint(settings.adminApiBaseUrl + QStringLiteral("/app_version/check")),
      _accessCode(settings.adminAccessCode),
      _requestLimit(timing.requestLimit),
      _preferences(preferences) {
  initIsReseiveBetaVersion();
  _checkTimer.setInterval(timing.checkPeriod);
  connect(&_checkTimer, &QTimer::timeout, this, [this] {
    checkAppVersion();
    _checkStore();
  });
}

void AppVersionProvider::start() {
  if (_started || _isDisposed) return;
  _started = true;
  checkAppVersion();
  _checkStore();
  _checkTimer.start();
}

bool AppVersionProvider::hasOptionalUpdate() const {
  if (!_currentVersion || !hasLink(_newVersion)) return false;
  return _newVersion->isStable || (_isReceiveBetaVersion && _currentVersion->hasBeta && _newVersion->isBeta);
}

bool AppVersionProvider::isForbiddenVersion() const {
  return _currentVersion && hasLink(_newVersion) && _currentVersion->isForbidden;
}

bool AppVersionProvider::hasReverseToStable() const {
  return _currentVersion && hasLink(_oldVersion) && _currentVersion->isBeta;
}

QByteArray AppVersionProvider::requestBody() {
  const std::optional<QString> locale = _preferences.readLocale();
  Json body;
  // The back-end offers the installer of the system the client runs on.
  body["os"] = platform::osName().toStdString();
  body["version"] = kRunningVersion;
  body["lang"] = locale == QStringLiteral("English") ? "en" : "ru";
  return QByteArray::fromStdString(body.dump());
}

QCoro::Task<> AppVersionProvider::checkAppVersion() {
  QPointer<AppVersionProvider> self(this);
  const QByteArray body = requestBody();
  const HttpResult result =
      co_await adminRequest(this, QByteArrayLiteral("POST"), QUrl(_endpoint), _accessCode, body, _requestLimit);
  if (!self) co_return;

  QString error = result.error;
  const HttpResponse response = result.response.value_or(HttpResponse{});
  if (error.isEmpty() && !response.isSuccess()) error = QStringLiteral("status %1").arg(response.statusCode);
  if (error.isEmpty()) {
    console(QStringLiteral("Response.statusCode checkAppVersion: ") + QString::number(response.statusCode));
    console(QStringLiteral("Response checkAppVersion: ") + QString::fromUtf8(response.body));
    if (response.statusCode == 200) {
      const auto doc = Json::parse(response.body.constData(),
                                             response.body.constData() + response.body.size(), nullptr, false);
      if (doc.is_discarded() || !doc.is_object()) {
        error = QStringLiteral("the answer is not a JSON object");
      } else {
        std::optional<AppVersion> records[3];
        const char *keys[3] = {"current_version", "new_version", "old_version"};
        for (int i = 0; i < 3 && error.isEmpty(); ++i) {
          const auto it = doc.find(keys[i]);
          if (it == doc.end() || it->is_null()) continue;
          if (!it->is_object()) {
            error = QStringLiteral("\"%1\" is neither an object nor null").arg(keys[i]);
            break;
          }
          records[i] = AppVersion::fromJson(*it);
        }
        if (error.isEmpty()) {
          _currentVersion = records[0];
          _newVersion = records[1];
          _oldVersion = records[2];
        }
      }
    }
  }
  if (!error.isEmpty()) {
    console(QStringLiteral("ERROR: checkAppVersion: ") + error);
    // Nothing is offered and nothing is blocked until the next good answer.
    _currentVersion.reset();
    _newVersion.reset();
    _oldVersion.reset();
  }
  _notify();
}

void AppVersionProvider::initIsReseiveBetaVersion() { _isReceiveBetaVersion = _preferences.readIsReceiveBetaVersion(); }

void AppVersionProvider::changeIsReseiveBetaVersion(bool value) {
  if (value == _isReceiveBetaVersion) return;
  _isReceiveBetaVersion = value;
  _preferences.writeIsReceiveBetaVersion(value);
  _notify();
}

void AppVersionProvider::dispose() {
  _isDisposed = true;
  _checkTimer.stop();
  disconnect(this, &AppVersionProvider::changed, nullptr, nullptr);
}

QCoro::Task<> AppVersionProvider::_checkStore() {
  QPointer<AppVersionProvider> self(this);
  co_await StoreUpdateChecker::check();
  if (self) _notify();
}

void AppVersionProvider::_notify() {
  if (!_isDisposed) Q_EMIT changed();
}
