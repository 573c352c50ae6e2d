#include "app/launch_request.h"
#include "app/quit_signals.h"
#include "app/single_instance.h"
#include "ui/kit/fonts.h"
#include "ui/shell/startup.h"

#include <QApplication>
#include <QLoggingCategory>

int main(int argc, char *argv[]) {
#ifdef NDEBUG
  // A large subscription writes thousands of debug lines per refresh; a release build keeps them
  // off unless QT_LOGGING_RULES (which overrides these rules) switches them on.
  QLoggingCategory::setFilterRules(QStringLiteral("kelmo.*.debug=false"));
#endif
  // The program's regular expressions are few and match short texts a few times (Qt's TLS start
  // matches one against a certificate folder's names): compiling each to machine code would bring
  // in the pattern compiler's 400 KB and an executable page per pattern for nothing.
  if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT")) qputenv("QT_ENABLE_REGEXP_JIT", "0");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kelmovpn"));
  QApplication::setApplicationDisplayName(QStringLiteral("Kelmo VPN"));
  QApplication::setApplicationVersion(QStringLiteral(KELMO_VERSION));
  // The window only hides on close; "Quit" in the tray ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  // A link given on the command line goes to the running client when there is one.
  const LaunchRequest request = LaunchRequest::fromArguments(QApplication::arguments().mid(1));
  SingleInstance instance;
  if (!instance.tryLock(request.link)) return 0;  // the running client was asked to come forward
  Fonts::registerFonts();

  // Installed before start-up, so a request to end that arrives meanwhile waits for the event loop
  // and then takes the "Quit" path.
  QuitSignals quitSignals;
  Startup startup({.context = {.settings = Settings::load()}, .startHidden = request.autostart});
  startup.run();
  startup.listen(instance);
  if (request.link) startup.screens().openLink(*request.link);
  QObject::connect(&quitSignals, &QuitSignals::quitRequested, &startup.app(), &MyApp::quit);
  // The desktop session is ending: the same path as "Quit", so no connection outlives the client.
  QObject::connect(&application, &QGuiApplication::commitDataRequest, &startup.app(), &MyApp::quit);
  return QApplication::exec();
}
