#pragma once

#include "app/app_context.h"
#include "ui/my_app.h"
#include "ui/root_view.h"
#include "ui/view_context.h"

#include <chrono>
#include <memory>

// The program's start-up, in its fixed order: configuration, the housekeeping of an earlier run
// (a leftover installer, the native library's and sing-box's logs), the log file, the window and the
// tray, then the state holders and the views over them.
class Startup {
 public:
  struct Options {
    AppContext::Options context;
    std::chrono::milliseconds quitPause = MyApp::kQuitPause;
  };

  explicit Startup(Options options);
  ~Startup();

  void run();

  AppContext &context() { return *_context; }
  MyApp &app() { return *_app; }
  RootView &rootView() { return *_root; }
  ViewContext &views() { return *_views; }

 private:
  // Where the main page's buttons lead.
  Navigator makeNavigator();

  Options _options;
  // Declared so that the views go first, then the window, then what they show.
  std::unique_ptr<AppContext> _context;
  std::unique_ptr<ViewContext> _views;
  std::unique_ptr<MyApp> _app;
  std::unique_ptr<RootView> _root;
};
