/*
 * Runs the whole program start-up against temporary folders, with every network service pointed at
 * a closed loopback port, and checks what start-up leaves behind. That covers the deleted
 * installer, the truncated logs, the window's size, the tray and its menu, and the main page with
 * its first screens. Each test builds a Startup from options, calls run(), and then inspects the
 * app, the window, the holders, the log file in the documents folder and the program folder.
 * Before each test the log is reset and pointed at a temporary documents folder, and the config
 * folder is redirected; both are undone afterwards. Several tests first wait for the tray, which
 * comes only after the window's first frame, and the back-end requests come only after that.
 */
#include "ui/shell/startup.h"

#include "base/log.h"
#include "ui/screens/key_editor/key_page_new.h"
#include "ui/kit/my_button_b.h"
#include "ui/screens/main/main_page.h"
#include "ui/kit/page_bar.h"
#include "ui/screens/qr/qr_adding_key_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/kit/my_button_b.h"
#include "ui/screens/vpn_tab/vpn_tab.h"
#include "ui/screens/vpn_tab/without_keys_widget.h"
#include "support/debug_capture.h"
#include "support/free_port.h"
#include "support/native_library.h"
#include "support/save_png.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Written on every start; logLines() drops it so the line counts in the tests see only the other
// lines.
const QString kKeyStoreLine = QStringLiteral(" Message: VpnKeysProvider: subscription auto-refresh started");

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset before the folder is set, so log state from an earlier test does not carry over.
    Log::reset();
    Log::setDocumentsFolder(documents.path());
    // Start-up removes an old autostart entry through the native library: never the real one.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  }
  void TearDown() override {
    Log::reset();
    Log::setDocumentsFolder({});
    qunsetenv("XDG_CONFIG_HOME");
  }

  // With `untilFirstFrame`, also until the window's first frame is on screen, after which the tray and
  // the back-end work start.
  std::unique_ptr<Startup> start(bool untilFirstFrame = false, std::chrono::milliseconds quitPause = MyApp::kQuitPause) {
    // Base folder, preferences folder and offline services are all per test; `quitPause` lets the
    // quitting test shorten the pause before exit.
    Startup::Options options;
    options.context.baseDirectory = base.path();
    options.context.preferencesDirectory = data.path();
    options.context.settings = offline();
    options.quitPause = quitPause;
    auto startup = std::make_unique<Startup>(options);
    startup->run();
    // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT; the
    // startup is returned either way.
    if (untilFirstFrame) EXPECT_TRUE(QTest::qWaitFor([&] { return startup->app().tray() != nullptr; }, 5000));
    return startup;
  }
  // The product's settings with every service it asks at start-up (the service API, the admin
  // back-end, the connectivity check, the reserve list) on loopback, where nothing answers.
  static Settings offline() {
    Settings settings = Settings::builtIn();
    // A loopback port nothing listens on, so every request fails at once and none reaches a real
    // service.
    const QString closed = QStringLiteral("https://127.0.0.1:%1").arg(closedLoopbackPort());
    // All three API base URLs point to the same closed address.
    settings.apiBaseUrls = QStringList(3, closed + QStringLiteral("/api/"));
    settings.adminApiBaseUrl = closed + QStringLiteral("/api");
    settings.connectivityCheckUrl = closed + QStringLiteral("/generate_204");
    settings.reserveDownloadBaseUrl = closed + QStringLiteral("/reserve/");
    return settings;
  }
  QStringList logLines() const {
    QFile file(documents.filePath(QStringLiteral("kelmovpn.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The file ends with a line break, so splitting leaves an empty last item, which is removed.
    // For example, "a\r\nb\r\n" becomes "a", "b", "", and then "a", "b". An empty file gives one
    // empty item and ends up as no lines.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    lines.removeLast();
    // The key store's start line (step 12) is checked on its own.
    lines.removeIf([](const QString &line) { return line.contains(kKeyStoreLine); });
    return lines;
  }

  // Each folder is deleted when the fixture is destroyed.
  QTemporaryDir base, data, documents, config;
};

TEST_F(StartupTest, LeftoverInstallerIsDeletedAndAMissingLibraryOnlyLogs) {
  // An empty leftover installer in the base folder, which start-up must delete.
  QFile leftover(base.filePath(QStringLiteral("update.exe")));
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();

  auto startup = start();

  EXPECT_FALSE(QFile::exists(leftover.fileName()));
  const QStringList lines = logLines();
  // With no native library in the base folder, the only lines are its two truncation failures.
  ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral(" Message: Truncate dll log error: Failed to load dynamic library")));
  EXPECT_TRUE(lines[1].contains(QStringLiteral(" Message: Truncate sing log error: Failed to load dynamic library")));
  for (const QString &line : lines) EXPECT_TRUE(line.endsWith(QStringLiteral(".."))) << line.toStdString();

  // The window opens all the same.
  MainWindow &window = startup->app().window();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Kelmo VPN"));
  EXPECT_EQ(window.size(), QSize(393, 752));
  EXPECT_EQ(window.minimumSize(), QSize(393, 600));
  // Resizable because the maximum height is above the minimum.
  EXPECT_LT(window.minimumSize().height(), window.maximumSize().height());  // resizable
  savePng(window, QStringLiteral("startup_window"));
}

TEST_F(StartupTest, WithTheLibraryTheLogsAreTruncatedQuietly) {
  // With the library present, both truncations succeed and write nothing to the log.
  installNativeLibrary(base.path());
  QFile singLog(base.filePath(QStringLiteral("lib_win/sing-box.log")));
  ASSERT_TRUE(singLog.open(QIODevice::WriteOnly));
  singLog.write("from an earlier run\n");
  singLog.close();

  auto startup = start();

  // The earlier run's sing-box log is emptied rather than deleted.
  EXPECT_EQ(QFileInfo(singLog.fileName()).size(), 0);
  EXPECT_TRUE(QFile::exists(documents.filePath(QStringLiteral("kelmovpn.log"))));
  EXPECT_TRUE(logLines().isEmpty());
  // The key store was made after the log file was opened.
  QFile log(documents.filePath(QStringLiteral("kelmovpn.log")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(kKeyStoreLine));
}

TEST_F(StartupTest, TheApplicationStateComesUpInTheStoredLanguage) {
  // Written through a Preferences on the same data folder before run(), so start-up reads it.
  Preferences(data.path()).writeLocale(QStringLiteral("English"));
  auto startup = start();
  EXPECT_EQ(startup->holders().appState.localeCustom().text(QStringLiteral("tabAbout")), QStringLiteral("about"));
}

TEST_F(StartupTest, TrayIconAndMenu) {
  auto startup = start(true);
  QSystemTrayIcon *tray = startup->app().tray();
  ASSERT_TRUE(tray);
  EXPECT_TRUE(tray->toolTip().startsWith(QStringLiteral("Kelmo VPN — "))) << tray->toolTip().toStdString();
  EXPECT_FALSE(tray->icon().isNull());
  ASSERT_TRUE(tray->contextMenu());
  // The connection's items come first; "Quit" stays the last, as written, and always enabled.
  const QList<QAction *> actions = tray->contextMenu()->actions();
  // Six items in all, with the quit action as the same object the app exposes.
  ASSERT_EQ(actions.size(), 6);
  EXPECT_EQ(actions.last(), startup->app().quitAction());
  EXPECT_EQ(actions.last()->text(), QStringLiteral("Quit"));
  EXPECT_TRUE(actions.last()->isEnabled());
}

// Records, at the window's first paint, whether the tray was there and how many debug lines had
// been written.
class PaintWatch : public QObject {
 public:
  // Keeps a reference to `debug`, which must outlive the watch.
  PaintWatch(std::function<bool()> hasTray, const DebugCapture &debug) : _hasTray(std::move(hasTray)), _debug(debug) {}
  bool painted = false;
  // Starts as true, so if no paint was recorded the later check on it fails rather than passing by
  // default.
  bool trayAtFirstPaint = true;
  qsizetype linesAtFirstPaint = 0;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // Only the first paint in the application is recorded, because the filter is installed on
    // qApp; later paints change nothing.
    if (event->type() == QEvent::Paint && !painted) {
      painted = true;
      trayAtFirstPaint = _hasTray();
      linesAtFirstPaint = _debug.lines().size();
    }
    // Always passes the event on, so the paint itself is never blocked.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<bool()> _hasTray;
  const DebugCapture &_debug;
};

TEST_F(StartupTest, TheTrayAndTheBackEndRequestsWaitForTheFirstFrame) {
  DebugCapture debug;
  auto startup = start();
  PaintWatch watch([&] { return startup->app().tray() != nullptr; }, debug);
  qApp->installEventFilter(&watch);

  EXPECT_FALSE(startup->app().tray());
  const bool trayShown = QTest::qWaitFor([&] { return startup->app().tray() != nullptr; }, 5000);
  // The first requests go out on the same turn as the tray appears.
  const bool fetchedSoon = QTest::qWaitFor([&] { return debug.contains(QStringLiteral("Fetching links")); }, 5000);
  qApp->removeEventFilter(&watch);

  EXPECT_TRUE(trayShown);
  EXPECT_TRUE(fetchedSoon);
  EXPECT_TRUE(watch.painted);
  EXPECT_FALSE(watch.trayAtFirstPaint);
  const QStringList lines = debug.lines();
  // Bounded by both counts, in case fewer lines are read back than were counted at the paint.
  for (qsizetype i = 0; i < watch.linesAtFirstPaint && i < lines.size(); ++i)
    EXPECT_FALSE(lines[i].contains(QStringLiteral("Fetching links"))) << "a back-end request went out before the first frame";
}

TEST_F(StartupTest, ClosingKeepsTheProgramAndTheTrayClickBringsTheWindowBack) {
  auto startup = start(true);
  MyApp &app = startup->app();
  MainWindow &window = app.window();

  // Closing is refused: the program keeps running in the tray.
  EXPECT_FALSE(window.close());  // refused: the program goes on
  const bool hidden = !window.isVisible();
  const bool minimised = window.isMinimized();
  EXPECT_TRUE(hidden || minimised);
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // Without a system tray the window is only minimised, so it can still be found.
    EXPECT_TRUE(minimised);  // never lost without a tray
  }
  EXPECT_TRUE(app.tray());  // the tray icon stays

  // Context (the right button) leaves the window hidden or minimised.
  app.onTrayActivated(QSystemTrayIcon::Context);  // the right button only opens the menu
  EXPECT_TRUE(!window.isVisible() || window.isMinimized());
  // Trigger (a left click) restores the window and un-minimises it.
  app.onTrayActivated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
}

TEST_F(StartupTest, QuitRemovesTheTrayMinimisesAndExitsWithZeroAfterThePause) {
  // A 50 ms quit pause keeps the wait short.
  auto startup = start(true, std::chrono::milliseconds(50));
  MyApp &app = startup->app();
  QSignalSpy quitting(&app, &MyApp::quitting);
  // Becomes null once the tray icon object is deleted.
  QPointer<QSystemTrayIcon> tray = app.tray();

  QEventLoop loop;
  int exitCode = -1;
  // Queued so that both requests run inside the loop below.
  QTimer::singleShot(0, &app, [&] {
    app.tray()->contextMenu()->actions().last()->trigger();
    app.quit();  // a second request changes nothing
  });
  // If quitting never ends the loop, the watchdog ends it with 99 after ten seconds, so a hang
  // fails instead of blocking.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] { loop.exit(99); });
  watchdog.start(10000);
  // Ends with the program's exit code, or with the watchdog's 99.
  exitCode = loop.exec();

  EXPECT_EQ(exitCode, 0);
  // The second quit request sends no second signal.
  EXPECT_EQ(quitting.count(), 1);
  EXPECT_TRUE(app.isQuitting());
  EXPECT_TRUE(tray.isNull());
  EXPECT_TRUE(app.window().isMinimized());
  // After quitting, the window no longer reacts to the tray or to closing.
  app.onTrayActivated(QSystemTrayIcon::Trigger);
  // Once quitting, Trigger no longer restores the window.
  EXPECT_TRUE(app.window().isMinimized());
}

TEST_F(StartupTest, TheWindowShowsTheMainPageOverTheHolders) {
  auto startup = start();
  MainWindow &window = startup->app().window();
  ASSERT_TRUE(startup->rootView().mainPage());
  EXPECT_EQ(window.topPage(), startup->rootView().mainPage());
  EXPECT_EQ(window.pageCount(), 1);
  // The screens read the same key store the holders own, not a copy.
  EXPECT_EQ(&startup->screens().holders().vpnKeysProvider, &startup->holders().vpnKeysProvider);
  // The main page's first frame starts the firewall routine.
  EXPECT_TRUE(QTest::qWaitFor([&] { return startup->rootView().mainPage()->firewallRulesHandled(); }, 5000));
  savePng(window, QStringLiteral("startup_main_page"));
}

TEST_F(StartupTest, TheHeaderOpensTheSettingsAndTheNoKeysPanelTheQrScreen) {
  auto startup = start();
  MainWindow &window = startup->app().window();
  MainPage *page = startup->rootView().mainPage();
  ASSERT_TRUE(page);
  QTest::mouseClick(page->settingsButton(), Qt::LeftButton);
  auto *settings = qobject_cast<SettingsScreen *>(window.topPage());
  ASSERT_TRUE(settings);
  QTest::mouseClick(settings->bar()->closeButton(), Qt::LeftButton);
  EXPECT_EQ(window.topPage(), page);

  // The service cannot be reached here: the screen closes and says so.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->vpnTab()->withoutKeysWidget(); }, 5000));
  WithoutKeysWidget *panel = page->vpnTab()->withoutKeysWidget();
  QAbstractButton *qrButton = nullptr;
  // The QR button is found by its accessible name in the current language.
  for (auto *button : panel->findChildren<QAbstractButton *>())
    if (button->accessibleName() == startup->holders().appState.localeCustom().text(QStringLiteral("a11yQrCode")))
      qrButton = button;
  ASSERT_TRUE(qrButton);
  QTest::mouseClick(qrButton, Qt::LeftButton);
  EXPECT_TRUE(qobject_cast<QrAddingKeyScreen *>(window.topPage()));
  // The QR screen closes itself once the service fails to answer, which leaves the main page and
  // an error layer on top.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.pageCount() == 1 && window.overlays().topLayer(); }, 15000));
}

TEST_F(StartupTest, WithoutABaseDirectoryTheProgramsFolderIsUsedWhateverTheWorkingDirectory) {
  const QString programFolder = QCoreApplication::applicationDirPath();
  // One leftover installer in the program folder, which must be deleted.
  QFile leftover(QDir(programFolder).filePath(QStringLiteral("update.exe")));
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  // A second one in the working directory, which must stay.
  QFile elsewhere(base.filePath(QStringLiteral("update.exe")));
  ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
  elsewhere.close();
  const QString workingDirectory = QDir::currentPath();
  // The working directory is moved to the other folder, so it cannot be mistaken for the program
  // folder.
  ASSERT_TRUE(QDir::setCurrent(base.path()));

  Startup::Options options;
  options.context.preferencesDirectory = data.path();
  options.context.settings = offline();
  auto startup = std::make_unique<Startup>(options);
  startup->run();
  // Restored at once, so the checks below and later tests run in the original working directory.
  QDir::setCurrent(workingDirectory);

  EXPECT_EQ(startup->context().baseDirectory, programFolder);
  // The library is looked for under `lib_win/` in the program folder.
  EXPECT_EQ(startup->context().dll.libraryPath(),
            QDir(programFolder).filePath(QStringLiteral("lib_win/")) + QFileInfo(startup->context().dll.libraryPath()).fileName());
  EXPECT_FALSE(leftover.exists());
  EXPECT_TRUE(elsewhere.exists());
}

}  // namespace

TEST_F(StartupTest, TheAddButtonOpensTheKeyEditorOverTheWholeWindowAndItsCloseComesBack) {
  auto startup = start();
  MainWindow &window = startup->app().window();
  MainPage *page = startup->rootView().mainPage();
  ASSERT_TRUE(page);
  QTest::mouseClick(page->addButton(), Qt::LeftButton);
  auto *editor = qobject_cast<KeyPageNew *>(window.topPage());
  ASSERT_TRUE(editor);
  // Opened from the add button, the editor has no key: it is for a new one.
  EXPECT_FALSE(editor->vpnKey());
  EXPECT_EQ(window.pageCount(), 2);
  QTest::mouseClick(editor->closeButton(), Qt::LeftButton);
  // Polled, because the editor is not removed on the click's own turn.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.pageCount() == 1; }, 2000));
  EXPECT_EQ(window.topPage(), page);
}
