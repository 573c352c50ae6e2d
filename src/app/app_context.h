#pragma once

#include "backend/allowed_domains_refresher.h"
#include "base/preferences.h"
#include "base/program_paths.h"
#include "base/settings.h"
#include "engine/connection_lock.h"
#include "engine/dll.h"
#include "engine/net_adapters.h"

#include <QString>

// What start-up makes before the window: the settings, the preferences, this folder's connection
// lock, the native library and the adapters, plus the housekeeping of an earlier run. Made once by
// start-up; the state holders (AppHolders) and the views take it by reference.
class AppContext {
 public:
  struct Options {
    Settings settings = Settings::builtIn();
    QString baseDirectory;          // holds lib_win/ with the native library and the cores; the program's by default
    QString preferencesDirectory;   // the per-user application data folder by default
    AllowedDomainsRefresher::Timing allowedDomains{};
    NetAdapters::Options netAdapters = NetAdapters::systemOptions();
  };

  // In this order: the domain list's refresh (started by start-up once the window is on screen), the
  // removal of stale adapters (not awaited), the leftover installer, the connection lock, the native
  // library's and sing-box's logs, the log file.
  explicit AppContext(Options options);

  const Settings settings;
  const QString baseDirectory;
  // The base, where run-time files go (the base when writable, else the user's state folder) and
  // the user's cores folder.
  const ProgramPaths paths;
  Preferences preferences;
  // Taken before the first call into the native library.
  ConnectionLock connectionLock;
  Dll dll;
  NetAdapters netAdapters;
  AllowedDomainsRefresher allowedDomainsRefresher;
};
