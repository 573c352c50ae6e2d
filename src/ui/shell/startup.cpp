#include "ui/shell/startup.h"

#include "app/single_instance.h"
#include "ui/screens/about/about_tab.h"
#include "ui/shell/first_frame.h"
#include "ui/shell/first_frame_report.h"

Startup::Startup(Options options) : _options(std::move(options)) {}

Startup::~Startup() = default;

void Startup::run() {
  // The ground first: everything below reads it.
  _context = std::make_unique<AppContext>(_options.context);
  AppContext &context = *_context;

  // The window at its start-up size, centred, shown and focused (a start at log-in leaves it hidden).
  _app = std::make_unique<MyApp>(_options.quitPause, _options.notifier);
  MainWindow &window = _app->window();
  window.centre();
  if (!_options.startHidden) _app->showAndFocus();

  // The state holders, key store first; they live as long as the program.
  _holders = std::make_unique<AppHolders>(context, _options.holders);
  AppHolders &holders = *_holders;

  // The views: the main page with the layers over it. They live as long as the window, and the
  // holders they read outlive both.
  ViewServices services{context.paths, _options.openUrl ? _options.openUrl : desktopUrlOpener(),
                        holders.extract, _options.screens};
  _screens = std::make_unique<Screens>(window, context, holders, std::move(services));
  Screens *screens = _screens.get();
  _root = std::make_unique<RootView>(*_screens, [screens] {
    AppHolders &held = screens->holders();
    return std::make_unique<AboutTab>(held.appState, held.linksProvider, screens->services().openUrl);
  });

  // The tray's items and look follow the holders like the window's views; the icon itself waits for
  // the first frame.
  _tray = std::make_unique<TrayView>(*_app, *_screens);

  // "Quit" stops the cores and clears the system proxy before the window goes.
  QObject::connect(_app.get(), &MyApp::quitting, &holders.connectionProvider,
                   [provider = &holders.connectionProvider] { provider->disconnect(); });

  // The first https request loads the TLS libraries on this thread, and the tray icon asks the
  // desktop for its tray: both would hold the first frame back by tens of milliseconds.
  FirstFrame::whenShown(&window, [this] { _afterFirstFrame(); }, _options.firstFrameFallback);
  // Watched last, so that it reports the frame before the work above starts.
  reportFirstFrame(&window);
}

void Startup::listen(SingleInstance &instance) {
  QObject::connect(&instance, &SingleInstance::activationRequested, _app.get(), &MyApp::bringForward);
  Screens *screens = _screens.get();
  QObject::connect(&instance, &SingleInstance::linkReceived, screens, [screens](const QString &link) { screens->openLink(link); });
}

void Startup::_afterFirstFrame() {
  _app->showTray();
  _context->allowedDomainsRefresher.start();
  _holders->start();
}
