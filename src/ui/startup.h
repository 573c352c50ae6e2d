#pragma once

#include "app/app_context.h"
#include "ui/my_app.h"

#include <chrono>
#include <memory>

// The program's start-up, in its fixed order: configuration, the housekeeping of an earlier run
// (a leftover installer, the native library's and sing-box's logs), the log file, the window and the
// tray, then the state holders.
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

 private:
  Options _options;
  std::unique_ptr<AppContext> _context;
  std::unique_ptr<MyApp> _app;
};
