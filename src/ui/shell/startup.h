#pragma once

#include "app/app_context.h"
#include "app/app_holders.h"
#include "ui/shell/my_app.h"
#include "ui/shell/root_view.h"
#include "ui/shell/screens.h"
#include "ui/shell/tray_view.h"
#include "ui/shell/view_services.h"

#include <chrono>

class SingleInstance;
#include <memory>

// The program's start-up, in its fixed order: the ground (configuration, the housekeeping of an
// earlier run, the log file), the window, then the state holders and the views over them. What the
// first frame does not need waits until it is on screen: the tray icon and the back-end requests.
// It is the program's one composition root: the tests build the program through it too.
class Startup {
 public:
  struct Options {
    AppContext::Options context;
    AppHolders::Timing holders;
    ScreenTimings screens;
    // How a link is opened; the desktop's handler when none.
    UrlOpener openUrl;
    std::chrono::milliseconds quitPause = MyApp::kQuitPause;
    // How a desktop notice is shown; through the tray icon when none.
    MyApp::Notifier notifier;
    // When the window has not painted by then (the desktop keeps it hidden), the waiting work starts
    // anyway.
    std::chrono::milliseconds firstFrameFallback{2000};
    // Started at log-in: the window stays hidden and only the tray icon shows (it brings the
    // window forward as usual).
    bool startHidden = false;
  };

  explicit Startup(Options options);
  ~Startup();

  void run();
  // Later starts of this user: they bring the window forward, and a link they were given opens in
  // the key editor (Screens::openLink).
  void listen(SingleInstance &instance);

  AppContext &context() { return *_context; }
  AppHolders &holders() { return *_holders; }
  MyApp &app() { return *_app; }
  RootView &rootView() { return *_root; }
  TrayView &trayView() { return *_tray; }
  Screens &screens() { return *_screens; }

 private:
  // The tray icon and the back-end work, once the first frame is on screen.
  void _afterFirstFrame();

  Options _options;
  // Declared so that the views go first, then the window with its pages, then what opened them, then
  // the holders they show, then the ground.
  std::unique_ptr<AppContext> _context;
  std::unique_ptr<AppHolders> _holders;
  std::unique_ptr<Screens> _screens;
  std::unique_ptr<MyApp> _app;
  std::unique_ptr<RootView> _root;
  std::unique_ptr<TrayView> _tray;
};
