#pragma once

#include "base/program_paths.h"
#include "keys/vpn_key_new.h"
#include "ui/shell/url_opener.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class AppState;
class AppVersionProvider;
class ConnectionProvider;
class Dll;
class LinksProvider;
class MainWindow;
class VpnKeysProvider;
struct Settings;

// The screens that the main page and its cards open but do not own. Each screen's owner fills its
// entry where the window is put together; an empty entry opens nothing.
struct Navigator {
  std::function<void()> openSettings;                        // the settings screen
  std::function<void(VpnKeyPtr key)> openKeyEditor;          // the key editor; a null key makes a new one
  std::function<void()> openQrScreen;                        // the QR key transfer screen
  std::function<void(VpnKeyPtr key)> openLocationPicker;     // the location picker of the connected key
};

// The key card's time limit for a refresh on demand; tests shorten it.
struct KeyCardTiming {
  std::chrono::milliseconds refreshLimit{45000};
};

// What every view of the main window is built with: the state holders, which live as long as the
// window, and the few services the views call. Built once, when all holders exist.
struct ViewContext {
  const Settings &settings;
  AppState &appState;
  VpnKeysProvider &vpnKeysProvider;
  ConnectionProvider &connectionProvider;
  AppVersionProvider &appVersionProvider;
  LinksProvider &linksProvider;
  Dll &dll;
  ProgramPaths paths;     // the cores; where the update installer goes
  MainWindow &window;     // pages and overlays
  Navigator navigator;
  UrlOpener openUrl;
  VpnKeyNew::ExtractOptions extract;
  KeyCardTiming keyCardTiming;
};
