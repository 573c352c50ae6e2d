#include "app/app_holders.h"

#include "app/app_context.h"

AppHolders::AppHolders(AppContext &context, Timing timing)
    : extract([&] {
        VpnKeyNew::ExtractOptions options = VpnKeyNew::ExtractOptions::from(context.settings);
        options.attemptLimit = timing.extractAttempt;
        return options;
      }()),
      vpnKeysProvider(context.preferences, extract,
                      [&] {
                        VpnKeysProvider::Timing keys = timing.keys;
                        keys.entriesWaitForStart = true;  // start() comes after the first frame
                        return keys;
                      }()),
      appState(context.settings, context.preferences, context.dll, timing.api),
      connectionProvider(ConnectionProvider::Environment{context.preferences, context.dll, context.netAdapters,
                                                         context.paths, context.settings.connectivityCheckUrl,
                                                         &context.connectionLock,
                                                         [this](const QString &key) { return appState.localeCustom().text(key); },
                                                         {},
                                                         [keys = &vpnKeysProvider] { return keys->isLoaded(); },
                                                         [keys = &vpnKeysProvider] { return keys->whenLoaded(); }},
                         timing.connection),
      appVersionProvider(context.settings, context.preferences, timing.version),
      linksProvider(context.settings, timing.links) {}

void AppHolders::start() {
  vpnKeysProvider.start();
  appState.start();
  appVersionProvider.start();
  linksProvider.start();
}
