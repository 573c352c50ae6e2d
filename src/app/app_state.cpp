#include "app/app_state.h"

#include "base/autostart.h"
#include "base/json.h"
#include "base/log.h"
#include "base/preferences.h"
#include "base/settings.h"
#include "engine/dll.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>


Q_LOGGING_CATEGORY(lcAppState, "kelmo.appstate")

namespace {
// The stored list; a stored entry that is not a list of texts counts as none, so that the next good
// answer replaces it.
QStringList storedSnis(Preferences &preferences) {
  QString error;
  std::optional<QStringList> stored = preferences.readSnis(&error);
  if (!stored) qCDebug(lcAppState).noquote() << QStringLiteral("Stored SNIs ignored: ") + error;
  return stored.value_or(QStringList());
}
}  // namespace

AppState::AppState(const Settings &settings, Preferences &preferences, Dll &dll, Api::Timing apiTiming,
                   QObject *parent)
    : QObject(parent),
      _preferences(preferences),
      _dll(dll),
      _api(std::make_shared<Api>(settings, apiTiming)),
      _localeCustom(LocaleCustom::supportBotHandle(settings.defaultLinks.value(QStringLiteral("support_link")))) {
  fixOldError();
  _snis = storedSnis(_preferences);
  initLocale();
  // No notice here: nothing can listen to a holder still being made. initLocale's notice is posted.
}

AppState::~AppState() = default;

void AppState::start() { getAllowedSnis(); }

void AppState::changeTab(int index) {
  if (index < 0 || index >= kTabCount) return;
  _currentTab = index;
  Q_EMIT changed();
}

void AppState::changeLocale(const LocaleTable &locale) {
  _localeCustom.changeLocale(locale);
  _preferences.writeLocale(_localeCustom.localeName(locale));
  Q_EMIT changed();
}

bool AppState::autostartEnabled() const { return autostart::isEnabled(); }

QString AppState::changeAutostart(bool enabled) {
  const QString error = autostart::setEnabled(enabled, QCoreApplication::applicationFilePath());
  Q_EMIT changed();
  return error;
}

void AppState::fixOldError() {
  // Housekeeping only: without the library there is nothing of ours to clear, so failures are
  // not reported.
  _dll.deleteAutorun();
  _dll.cleanProxy();
}

void AppState::initLocale() {
  const std::optional<QString> stored = _preferences.readLocale();
  if (!stored) return;
  for (const LocaleTable &locale : _localeCustom.locales()) {
    if (_localeCustom.localeName(locale) == *stored) _localeCustom.changeLocale(locale);
  }
  // Applied at once so the first frame is already in the chosen language; the notice is posted,
  // since the listeners connect only after the holder has been made.
  QMetaObject::invokeMethod(this, &AppState::changed, Qt::QueuedConnection);
}


QCoro::Task<> AppState::getAllowedSnis() {
  QPointer<AppState> self(this);
  std::shared_ptr<Api> api = _api;
  _snis = storedSnis(_preferences);

  const std::optional<HttpResponse> response = co_await api->getAllowedSni();
  // The holder may be gone; this frame then holds the client last and ends it here, on a later turn
  // than the answer's own delivery.
  if (!self) co_return;

  _snis.clear();
  if (!response || response->statusCode != 200) {
    _snis = storedSnis(_preferences);
    Q_EMIT snisFetched();
    co_return;
  }

  QString error;
  const std::optional<Json> body = response->json();
  if (!body) {
    error = QStringLiteral("the body is not JSON");
  } else if (!body->is_object()) {
    error = QStringLiteral("the body is not a JSON object");
  } else if (auto list = body->find("snis"); list == body->end() || !list->is_array()) {
    error = QStringLiteral("\"snis\" is not an array");
  } else {
    for (const auto &item : *list) {
      if (item.is_string()) _snis.append(QString::fromStdString(item.get<std::string>()));
    }
  }
  if (!error.isEmpty()) {
    // A garbled answer is no answer: keep the stored list.
    Log::log(QStringLiteral("Error parse SNIs: ") + error);
    _snis = storedSnis(_preferences);
    Q_EMIT snisFetched();
    co_return;
  }

  if (!_snis.isEmpty())
    _preferences.writeSnis(_snis);
  else
    _snis = storedSnis(_preferences);
  Q_EMIT changed();
  Q_EMIT snisFetched();
}
