#pragma once

#include "app/app_state.h"
#include "backend/api.h"
#include "backend/app_version_provider.h"
#include "backend/links_provider.h"
#include "engine/connection_provider.h"
#include "keys/vpn_keys_provider.h"

class AppContext;

// Every period and time limit of the state holders; the product's by default, shorter in tests.
struct AppHoldersTiming {
  VpnKeysProvider::Timing keys{};
  Api::Timing api{};
  ConnectionTiming connection{};
  AppVersionProvider::Timing version{};
  LinksProvider::Timing links{};
  // Each download attempt of a key's extraction.
  std::chrono::milliseconds extractAttempt{VpnKeyNew::ExtractOptions{}.attemptLimit};
};

// The five long-lived state holders, made together once the window is shown and kept until the
// program ends. They are made in the order the views read them: the key store first (it starts
// loading the stored keys), then AppState (which also clears what an earlier run left set), the
// connection, the version check and the service links. The key store starts its own work; the
// back-end work of the others waits for start().
class AppHolders {
 public:
  using Timing = AppHoldersTiming;

  explicit AppHolders(AppContext &context, Timing timing = {});

  // The holders' work that waits for the first frame: the entries of a large stored key list, and
  // the back-end work (the SNI list, the version check and the service links, each fetched now, not
  // awaited, and then on its own timer).
  void start();

  // How keys are extracted: the build's mirror hosts, the attempt limit.
  const VpnKeyNew::ExtractOptions extract;
  VpnKeysProvider vpnKeysProvider;
  AppState appState;
  ConnectionProvider connectionProvider;
  AppVersionProvider appVersionProvider;
  LinksProvider linksProvider;
};
