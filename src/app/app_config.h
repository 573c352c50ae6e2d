#pragma once

#include "base/settings.h"

#include <QString>

// Build-time facts the rest of the program branches on.
struct AppConfig {
  bool isAndroidTV = false;  // television layouts are never active on the desktop
  QString adminApiBaseUrl;   // the admin back-end, "https://…/api"

  static AppConfig init(const Settings &settings) { return {false, settings.adminApiBaseUrl}; }
};
