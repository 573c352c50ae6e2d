#pragma once

#include "app/app_config.h"
#include "app/app_state.h"
#include "base/preferences.h"
#include "base/settings.h"
#include "backend/allowed_domains_refresher.h"
#include "backend/app_version_provider.h"
#include "backend/links_provider.h"
#include "engine/connection_lock.h"
#include "engine/connection_provider.h"
#include "engine/dll.h"
#include "engine/net_adapters.h"
#include "keys/vpn_keys_provider.h"

#include <QString>

#include <memory>

// Owns the program's long-lived objects, in the order they are made at start-up, and hands them to
// whoever needs them by reference. main() builds one; tests build their own.
class AppContext {
 public:
  struct Options {
    Settings settings = Settings::builtIn();
    QString baseDirectory;          // lib_win/ and the update installer live here; the executable's folder by default
    QString preferencesDirectory;   // the per-user application data folder by default
  };

  explicit AppContext(Options options);

  const Settings settings;
  const AppConfig config;
  const QString baseDirectory;
  Preferences preferences;
  // Taken at start-up, before the first call into the native library.
  ConnectionLock connectionLock;
  Dll dll;
  NetAdapters netAdapters;
  // The service's domain list, refreshed from start-up step 3 on for the life of the program.
  std::unique_ptr<AllowedDomainsRefresher> allowedDomainsRefresher;
  // The key store, made at start-up step 12 before the other state holders.
  std::unique_ptr<VpnKeysProvider> vpnKeysProvider;
  // The state holders, made by start-up once the window exists.
  std::unique_ptr<AppState> appState;
  std::unique_ptr<ConnectionProvider> connectionProvider;
  std::unique_ptr<AppVersionProvider> appVersionProvider;
  std::unique_ptr<LinksProvider> linksProvider;
};
