#include "ui/startup.h"

#include "base/log.h"
#include "engine/net_adapters.h"
#include "ui/about_tab.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartup, "kelmo.startup")

Startup::Startup(Options options) : _options(std::move(options)) {}

Startup::~Startup() = default;

void Startup::run() {
  // Configuration first: everything below reads it.
  _context = std::make_unique<AppContext>(_options.context);
  AppContext &context = *_context;

  // The service's domain list: fetched now, not awaited, and again every 60 seconds.
  context.allowedDomainsRefresher = std::make_unique<AllowedDomainsRefresher>(context.settings);

  // TUN adapters an earlier run left behind: removed in the background, not awaited.
  context.netAdapters.deleteUnknowns();

  // A leftover of an update; a missing file is the normal case.
  QFile::remove(QDir(context.baseDirectory).filePath(QStringLiteral("update.exe")));

  // This folder's connection belongs to this client from now on. Should a `kelmovpn-cli connect` run
  // here, the client still starts, but refuses to connect until that one has ended.
  if (!context.connectionLock.tryLock() && context.connectionLock.heldByAnother())
    qCWarning(lcStartup).noquote() << "Another connection is running in this folder:"
                                   << context.connectionLock.failure();

  // The first calls into the native library load it. Its failures are logged, and start-up goes on.
  if (const DllResult<void> truncated = context.dll.truncateDllLog(); !truncated.ok())
    Log::log(QStringLiteral("Truncate dll log error: ") + truncated.error().text() + QStringLiteral("."));
  if (const DllResult<void> truncated = context.dll.truncateSingLog(); !truncated.ok())
    Log::log(QStringLiteral("Truncate sing log error: ") + truncated.error().text() + QStringLiteral("."));

  Log::initFile();

  _app = std::make_unique<MyApp>(context, _options.quitPause);
  MainWindow &window = _app->window();
  window.resize(MainWindow::kSize);
  window.setMinimumSize(MainWindow::kMinimumSize);
  window.centre();
  _app->showAndFocus();

  // The key store; its constructor starts loading the stored keys and the subscription refresh.
  context.vpnKeysProvider =
      std::make_unique<VpnKeysProvider>(context.preferences, VpnKeyNew::ExtractOptions::from(context.settings));

  // The state holders the views read, AppState first; it also clears what an earlier run left set.
  context.appState = std::make_unique<AppState>(context.settings, context.preferences, context.dll);
  context.connectionProvider = std::make_unique<ConnectionProvider>(ConnectionProvider::Environment{
      context.preferences, context.dll, context.netAdapters, context.baseDirectory,
      context.settings.connectivityCheckUrl, &context.connectionLock});
  context.appVersionProvider = std::make_unique<AppVersionProvider>(context.settings, context.preferences);
  context.linksProvider = std::make_unique<LinksProvider>(context.settings);

  // The views: the main page with the layers over it. They live as long as the window, and the
  // holders they read outlive both.
  _views = std::make_unique<ViewContext>(ViewContext{
      context.settings, *context.appState, *context.vpnKeysProvider, *context.connectionProvider,
      *context.appVersionProvider, *context.linksProvider, context.dll, context.baseDirectory, window,
      makeNavigator(), desktopUrlOpener(),
      VpnKeyNew::ExtractOptions::from(context.settings), KeyCardTiming{}});
  _root = std::make_unique<RootView>(
      *_views, std::make_unique<AboutTab>(*context.appState, *context.linksProvider, _views->openUrl));

  // "Quit" stops the cores and clears the system proxy before the window goes.
  QObject::connect(_app.get(), &MyApp::quitting, context.connectionProvider.get(),
                   [provider = context.connectionProvider.get()] { provider->disconnect(); });
}

Navigator Startup::makeNavigator() { return Navigator{}; }
