#pragma once

// The main window over real state holders for the interface tests: the native library and the
// fake core as Xray and sing-box in lib_win/ of a temporary base directory, the desktop's proxy
// settings in a keyfile backend, and a loopback HTTPS peer as the admin back-end, the service API,
// the subscription mirror and the connectivity check.

#include "app/app_state.h"
#include "backend/app_version_provider.h"
#include "backend/links_provider.h"
#include "base/allowed_domains.h"
#include "base/log.h"
#include "base/preferences.h"
#include "base/settings.h"
#include "engine/connection_provider.h"
#include "engine/dll.h"
#include "engine/net_adapters.h"
#include "keys/vpn_keys_provider.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/screens/key_card/key_card_new.h"
#include "ui/kit/fonts.h"
#include "ui/screens/main/main_page.h"
#include "ui/shell/main_window.h"
#include "ui/shell/refresh_gate.h"
#include "ui/shell/root_view.h"
#include "ui/shell/screens.h"
#include "ui/shell/startup.h"
#include "ui/screens/vpn_tab/vpn_tab.h"

#include "support/core_pids.h"
#include "support/fake_core_process.h"
#include "support/free_port.h"
#include "support/https_peer.h"
#include "support/native_library.h"
#include "support/qt_print.h"
#include "support/quiet_adapters.h"
#include "support/save_png.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace harness {

using CoreJson = nlohmann::json;  // scenarios and back-end answers
using State = ConnectionProviderState;
using namespace std::chrono_literals;

inline const QString kUser = QStringLiteral("11111111-2222-3333-4444-555555555555");
// The service's own domain: subscription links on it are fetched through the mirror (the peer).
inline const QString kOwnDomain = QStringLiteral("sub.kelmo.example");

// A vless:// link with this fragment (the entry's title and location come from it).
inline QString vlessLink(const QString &fragment, const QString &sni = QStringLiteral("www.example.com"),
                         const QString &address = QStringLiteral("10.0.0.1")) {
  return QStringLiteral("vless://") + kUser + QLatin1Char('@') + address +
         QStringLiteral(":443?security=reality&sni=%1&pbk=PBK&sid=ab12&fp=chrome&type=tcp#").arg(sni) + fragment;
}

// A pasted key (no subscription link) with these links.
inline VpnKeyPtr pastedKey(const QString &title, const QStringList &links) {
  auto key = VpnKeyNew::extractFromText(links.join(QLatin1Char('\n')), std::nullopt);
  EXPECT_TRUE(key) << title.toStdString();
  if (!key) return nullptr;
  key->title = title;
  return std::make_shared<VpnKeyNew>(std::move(*key));
}

// Every visible accessible interface under `root`, depth first.
inline QList<QAccessibleInterface *> accessibleTree(QObject *root) {
  QList<QAccessibleInterface *> found;
  const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
    if (!node || node->state().invisible) return;
    found.append(node);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(root));
  return found;
}

// The visible buttons under `root` that assistive technology knows by `name`.
inline QList<QAbstractButton *> buttonsNamed(QObject *root, const QString &name) {
  QList<QAbstractButton *> found;
  for (QAccessibleInterface *node : accessibleTree(root))
    if (node->role() == QAccessible::Button && node->text(QAccessible::Name) == name)
      if (auto *button = qobject_cast<QAbstractButton *>(node->object())) found << button;
  return found;
}

// The one visible button named `name` under `root`, or null.
inline QAbstractButton *buttonNamed(QObject *root, const QString &name) {
  const QList<QAbstractButton *> found = buttonsNamed(root, name);
  return found.size() == 1 ? found.first() : nullptr;
}

// The button of `card` named `action` (English) for its key: "Location: <title>".
inline QAbstractButton *cardButton(KeyCardNew *card, const QString &action) {
  return buttonNamed(card, action + QStringLiteral(": ") + card->vpnKey()->title);
}

// The texts of the visible static texts under `root`, in tree order.
inline QStringList staticTexts(QObject *root) {
  QStringList texts;
  for (QAccessibleInterface *node : accessibleTree(root))
    if (node->role() == QAccessible::StaticText) texts << node->text(QAccessible::Name);
  return texts;
}

// The pointer goes to the middle of `widget`, as a user's would, and clicks there.
inline void click(QWidget *widget) {
  ASSERT_TRUE(widget);
  QTest::mouseMove(widget, widget->rect().center());
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

class MainWindowTest : public ::testing::Test {
 public:
  OverlayHost &overlays() const { return window->overlays(); }

 protected:
  // The program's faces, so the pictures show what the user sees.
  static void SetUpTestSuite() { ASSERT_TRUE(Fonts::registerFonts()); }
  void SetUp() override {
    ASSERT_TRUE(base.isValid() && data.isValid() && documents.isValid() && config.isValid());
    installNativeLibrary(base.path());
    FakeCoreProcess::installAs(libWin());
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    Log::reset();
    Log::setDocumentsFolder(documents.path());
    Log::initFile();
    AllowedDomains::setDomains({QStringLiteral("kelmo.example")});
    xray.writeScenario(CoreJson::object());
    singBox.writeScenario(CoreJson::object());

    settings.adminApiBaseUrl = peer.url(QStringLiteral("/api"));
    // The service API: the peer first, then two addresses where nothing answers. It serves the
    // service's domain list as the tests set it; the SNI list is not what these tests look at.
    const QString closed = QStringLiteral("https://127.0.0.1:%1/api/").arg(closedLoopbackPort());
    settings.apiBaseUrls = {peer.url(QStringLiteral("/api/")), closed, closed};
    peer.setReply(QStringLiteral("/api/get_allowed_domain/"),
                  HttpsPeer::Reply{200, R"({"domains":["kelmo.example"]})", "application/json"});
    settings.subscriptionMirrorHosts = {QStringLiteral("127.0.0.1")};
    settings.connectivityCheckUrl = checkPeer.url(QStringLiteral("/generate_204"));
    settings.defaultLinks[QStringLiteral("bot_link")] = QStringLiteral("https://bot.kelmo.example/start");
    setInternet(true);
    offerVersions(CoreJson(nullptr), CoreJson(nullptr));
  }

  void TearDown() override {
    startup.reset();
    Dll dll{base.path()};
    dll.stopSingBox();
    dll.setSystemProxy(std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return corePids(base.path()).isEmpty(); }, 5000))
        << corePids(base.path()).size() << " cores left";
    AllowedDomains::setDomains({});
    qunsetenv("GSETTINGS_BACKEND");
    qunsetenv("XDG_CONFIG_HOME");
    Log::reset();
    Log::setDocumentsFolder({});
  }

  QString libWin() const { return base.filePath(QStringLiteral("lib_win")); }

  // The connectivity check answers 204 (green) or 200 (amber).
  void setInternet(bool answers) {
    checkPeer.setReply(QStringLiteral("/generate_204"), HttpsPeer::Reply{answers ? 204 : 200, {}});
  }
  // The admin back-end's view of the running build and the offered one.
  void offerVersions(const CoreJson &current, const CoreJson &offered) {
    const CoreJson body = {{"current_version", current}, {"new_version", offered}, {"old_version", nullptr}};
    peer.setReply(QStringLiteral("/api/app_version/check"),
                  HttpsPeer::Reply{200, QByteArray::fromStdString(body.dump()), "application/json"});
  }
  static CoreJson version(bool stable, bool beta, bool forbidden, QStringList urls = {QStringLiteral("https://dl.kelmo.example/WINDOWS_KelmoVPN_2.exe")}) {
    CoreJson list = CoreJson::array();
    for (const QString &url : urls) list.push_back(url.toStdString());
    return {{"version", "9.9.9"}, {"os", "windows"},     {"download_urls", list},  {"is_stable", stable},
            {"has_beta", beta},   {"is_beta", beta},     {"is_forbidden", forbidden}, {"is_undesired", false},
            {"is_deprecated", false}, {"user_message", nullptr}};
  }
  // A subscription served by the peer: on the service's own domain unless `foreign`.
  QString subscriptionLink(const QString &path, bool foreign = false) const {
    return foreign ? peer.url(path) : QStringLiteral("https://%1:%2%3").arg(kOwnDomain, QString::number(peer.port()), path);
  }
  void serveSubscription(const QString &path, const QStringList &links, std::chrono::milliseconds delay = 0ms) {
    HttpsPeer::Reply reply{200, links.join(QLatin1Char('\n')).toUtf8().toBase64()};
    reply.delay = delay;
    peer.setReply(path, reply);
  }
  VpnKeyPtr subscriptionKey(const QString &title, const QString &path, const QStringList &links, bool foreign = false) {
    auto key = VpnKeyNew::extractFromText(links.join(QLatin1Char('\n')), subscriptionLink(path, foreign));
    EXPECT_TRUE(key);
    if (!key) return nullptr;
    key->title = title;
    return std::make_shared<VpnKeyNew>(std::move(*key));
  }

  // The program as start-up builds it (the ground, the window, the holders, the views over them),
  // shown; by default once the key store has read what it holds and the first frame is on screen.
  void start(bool waitForKeys = true) {
    Startup::Options options;
    options.context.settings = settings;
    options.context.baseDirectory = base.path();
    options.context.preferencesDirectory = data.path();
    options.context.netAdapters = quietAdapterOptions();
    options.holders.keys = VpnKeysProvider::Timing{1h, 1h};
    options.holders.connection = connectionTiming;
    options.holders.version = AppVersionProvider::Timing{1h, 5s};
    options.holders.links = LinksProvider::Timing{1h, 5s};
    options.holders.extractAttempt = extractAttempt;
    options.screens = timings;
    options.openUrl = [this](const QUrl &url) { openedUrls << url; };
    options.startHidden = startHidden;
    options.firstFrameFallback = firstFrameFallback;
    options.notifier = [this](const QString &title, const QString &text) { notices << QStringList{title, text}; };
    startup = std::make_unique<Startup>(options);
    startup->run();
    AppHolders &holders = startup->holders();
    preferences = &startup->context().preferences;
    appState = &holders.appState;
    vpnKeysProvider = &holders.vpnKeysProvider;
    connectionProvider = &holders.connectionProvider;
    appVersionProvider = &holders.appVersionProvider;
    linksProvider = &holders.linksProvider;
    window = &startup->app().window();
    root = &startup->rootView();
    if (waitForKeys) ASSERT_TRUE(QTest::qWaitFor([&] { return vpnKeysProvider->isLoaded(); }, 10000));
    if (startHidden) return;  // nothing is on screen to wait for
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page()->firewallRulesHandled(); }, 5000));
  }

  Screens &screens() const { return startup->screens(); }
  MainPage *page() const { return root->mainPage(); }
  VpnTab *vpnTab() const { return page()->vpnTab(); }
  // The cards shown, once the tab has caught up with the key store.
  QList<KeyCardNew *> cards() {
    (void)QTest::qWaitFor([&] {
      const QList<KeyCardNew *> shown = vpnTab()->cards();
      return shown.size() == vpnKeysProvider->vpnKeys().size() &&
             std::all_of(shown.begin(), shown.end(), [](KeyCardNew *card) { return card->isVisible(); });
    }, 2000);
    layOut();
    return vpnTab()->cards();
  }
  // The card of `key`, once it is shown and laid out.
  KeyCardNew *cardOf(const VpnKeyPtr &key) {
    KeyCardNew *found = nullptr;
    (void)QTest::qWaitFor([&] {
      for (KeyCardNew *card : vpnTab()->cards())
        if (card->vpnKey()->id == key->id && card->isVisible()) found = card;
      return found != nullptr;
    }, 2000);
    layOut();
    return found;
  }
  // The dialog of this kind on the top layer, once one is there; null when none came in `ms`.
  template <typename Dialog>
  Dialog *waitForDialog(int ms = 5000) {
    Dialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
      OverlayLayer *top = overlays().topLayer();
      found = top ? qobject_cast<Dialog *>(top->panel()) : nullptr;
      return found != nullptr;
    }, ms);
    return found;
  }
  // Lets pending layouts run.
  void layOut() {
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
  // Waits until the holders' notifications have reached every view.
  void settle() {
    const auto queued = [&] {
      QList<RefreshGate *> gates = window->findChildren<RefreshGate *>();
      gates << root->findChildren<RefreshGate *>();
      gates << startup->trayView().findChildren<RefreshGate *>();
      for (RefreshGate *gate : gates)
        if (gate->isQueued()) return true;
      return false;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !queued(); }, 2000));
  }
  bool waitForState(State state, int ms = 15000) {
    return QTest::qWaitFor([&] { return connectionProvider->state() == state; }, ms);
  }
  // Connected, and the card has drawn what the connection learned.
  bool waitConnected(KeyCardNew *card, int ms = 15000) {
    return QTest::qWaitFor([&] { return connectionProvider->state() == State::connect && card->isConnectedCard(); }, ms);
  }
  // Saves what the window shows once every view has caught up.
  void save(const char *name) {
    layOut();
    savePng(*window, QLatin1String(name));
  }

  QTemporaryDir base, data, documents, config;
  HttpsPeer peer;
  HttpsPeer checkPeer{HttpsPeer::Scheme::http};
  Settings settings = Settings::builtIn();
  // What the program's store holds: before start() the file it will read, then the program's own.
  Preferences seed{data.path()};
  Preferences *preferences = &seed;
  ConnectionTiming connectionTiming{std::chrono::hours(1), std::chrono::milliseconds(200), std::chrono::milliseconds(2000)};
  // The tabs switch at once unless a test watches them slide.
  ScreenTimings timings = [] {
    ScreenTimings fast;
    fast.tabSlide = 0ms;
    return fast;
  }();
  std::chrono::milliseconds extractAttempt = 3000ms;
  QList<QUrl> openedUrls;
  // The desktop notices shown: title, text.
  QList<QStringList> notices;
  FakeCoreProcess xray{FakeCoreProcess::Role::xray, base.filePath(QStringLiteral("lib_win"))};
  FakeCoreProcess singBox{FakeCoreProcess::Role::singBox, base.filePath(QStringLiteral("lib_win"))};

  // A start at log-in (only the tray icon), and how long start-up waits for a first frame.
  bool startHidden = false;
  std::chrono::milliseconds firstFrameFallback{2000};
  std::unique_ptr<Startup> startup;
  AppState *appState = nullptr;
  VpnKeysProvider *vpnKeysProvider = nullptr;
  ConnectionProvider *connectionProvider = nullptr;
  AppVersionProvider *appVersionProvider = nullptr;
  LinksProvider *linksProvider = nullptr;
  QPointer<MainWindow> window;
  QPointer<RootView> root;
};

}  // namespace harness
