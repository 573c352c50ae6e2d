#include "app/app_state.h"

#include "app/preferences.h"
#include "app/settings.h"
#include "engine/dll.h"

AppState::AppState(const Settings &settings, Preferences &preferences, Dll &dll, QObject *parent)
    : QObject(parent),
      _preferences(preferences),
      _dll(dll),
      _localeCustom(LocaleCustom::supportBotHandle(settings.defaultLinks.value(QStringLiteral("support_link")))) {
  fixOldError();
  initLocale();
  emit changed();
}

AppState::~AppState() = default;

void AppState::changeTab(int index) {
  if (index < 0 || index >= kTabCount) return;
  _currentTab = index;
  emit changed();
}

void AppState::changeLocale(const LocaleTable &locale) {
  _localeCustom.changeLocale(locale);
  _preferences.writeLocale(_localeCustom.localeName(locale));
  emit changed();
}

void AppState::fixOldError() {
  // Housekeeping only: without the library there is nothing of ours to clear.
  try {
    _dll.deleteAutorun();
  } catch (const DllError &) {
  }
  try {
    _dll.cleanProxy();
  } catch (const DllError &) {
  }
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
