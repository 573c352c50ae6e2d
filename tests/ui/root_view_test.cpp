#include "ui/main_window_harness.h"

#include "base/preferences.h"
#include "ui/screens/main/bottom_bar.h"
#include "ui/dialogs/dialog_content.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/inform_dialog.h"
#include "ui/dialogs/new_version_dialog.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_tab_bar_button.h"
#include "support/free_port.h"

#include <QLabel>

using namespace harness;

namespace {

class RootViewTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    preferences->writeLocale(QStringLiteral("English"));
    preferences->writeConnectMode(ConnectMode::proxy);
    // An update's sources fail at once: the reserve host and the SFTP host are closed loopback ports.
    settings.reserveDownloadBaseUrl = peer.url(QStringLiteral("/reserve/"));
    settings.sftpHost = QStringLiteral("127.0.0.1");
    settings.sftpPort = closedLoopbackPort();
  }
  static MyButton *connectButton(KeyCardNew *card) { return card->findChild<MyButton *>(); }
  QString veilText() const {
    OverlayLayer *layer = root->connectionLayer();
    if (!layer) return {};
    const QLabel *text = layer->findChild<QLabel *>();
    return text ? text->text() : QString();
  }
};

}  // namespace

TEST_F(RootViewTest, TheConnectionVeilTakesEveryClickAndKeyWhileItLasts) {
  connectionTiming.pause = std::chrono::milliseconds(1500);  // time to click at the veil
  const VpnKeyPtr first = pastedKey(QStringLiteral("First"), {vlessLink(QStringLiteral("Germany 1"))});
  const VpnKeyPtr second = pastedKey(QStringLiteral("Second"), {vlessLink(QStringLiteral("Finland 2"))});
  start();
  vpnKeysProvider->addKey(first);
  vpnKeysProvider->addKey(second);
  ASSERT_EQ(cards().size(), 2);
  KeyCardNew *a = cards()[0];
  KeyCardNew *b = cards()[1];

  click(connectButton(a));
  ASSERT_TRUE(QTest::qWaitFor([&] { return root->connectionLayer() != nullptr; }, 2000));
  EXPECT_EQ(overlays().topLayer(), root->connectionLayer());
  EXPECT_EQ(veilText(), QStringLiteral("Connecting..."));
  EXPECT_EQ(root->connectionLayer()->barrier().color, QColor(Qt::black));
  EXPECT_DOUBLE_EQ(root->connectionLayer()->barrier().opacity, 0.7);
  save("veil_connecting");

  // Clicks on the page under the veil and the keys that would press a button reach nothing.
  click(connectButton(b));
  click(page()->settingsButton());
  click(page()->bottomBar()->tabButton(1));
  QTest::keyClick(window.get(), Qt::Key_Space);
  QTest::keyClick(window.get(), Qt::Key_Tab);
  QTest::keyClick(window.get(), Qt::Key_Return);
  EXPECT_EQ(window->pageCount(), 1);
  EXPECT_EQ(appState->currentTab(), 0);
  EXPECT_EQ(connectionProvider->state(), State::connecting);
  EXPECT_EQ(connectionProvider->currentKey(), first);

  ASSERT_TRUE(waitConnected(a));
  ASSERT_TRUE(QTest::qWaitFor([&] { return root->connectionLayer() == nullptr && overlays().layers().isEmpty(); }, 2000));
  // The page takes the pointer again.
  click(page()->bottomBar()->tabButton(1));
  EXPECT_EQ(appState->currentTab(), 1);
  click(page()->bottomBar()->tabButton(0));

  // Disconnecting shows its own text.
  click(connectButton(a));
  ASSERT_TRUE(QTest::qWaitFor([&] { return veilText() == QStringLiteral("Disconnecting..."); }, 2000));
  save("veil_disconnecting");
  ASSERT_TRUE(waitForState(State::disconnect));
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().layers().isEmpty(); }, 2000));
}

TEST_F(RootViewTest, TheForbiddenBuildStaysOnTopAlsoWhileConnectedAndItsButtonOpensTheUpdate) {
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1"))});
  start();
  vpnKeysProvider->addKey(key);
  ASSERT_EQ(cards().size(), 1);
  click(connectButton(cards().first()));
  ASSERT_TRUE(waitConnected(cards().first()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().layers().isEmpty(); }, 2000));

  const QString url = peer.url(QStringLiteral("/dl/WINDOWS_KelmoVPN_2.exe"));
  offerVersions(version(true, false, true), version(true, false, false, {url, QStringLiteral("https://second.example/x.exe")}));
  appVersionProvider->checkAppVersion();
  ASSERT_TRUE(QTest::qWaitFor([&] { return root->forbiddenLayer() != nullptr; }, 10000));
  OverlayLayer *forbidden = root->forbiddenLayer();
  auto *warning = qobject_cast<ErrorDialog *>(forbidden->panel());
  ASSERT_TRUE(warning);
  EXPECT_TRUE(warning->isWarning());
  EXPECT_FALSE(warning->popOnPress());
  EXPECT_EQ(warning->title(), QStringLiteral("Warning"));
  EXPECT_TRUE(warning->body()->textLabel()->text().startsWith(
      QStringLiteral("Your current version has critical vulnerabilities")));
  EXPECT_DOUBLE_EQ(forbidden->barrier().opacity, 0.7);
  EXPECT_FALSE(forbidden->barrier().dismissible);
  save("forbidden_while_connected");

  // Neither a click beside it nor Escape removes it.
  QTest::mouseClick(forbidden, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_EQ(overlays().topLayer(), forbidden);

  // A reconnect's veil stays under it.
  connectionProvider->connect(key);
  ASSERT_TRUE(QTest::qWaitFor([&] { return root->connectionLayer() != nullptr; }, 2000));
  EXPECT_EQ(overlays().topLayer(), forbidden);
  ASSERT_TRUE(waitForState(State::connect));

  // The update button opens the update dialog for the first link over the warning, which stays.
  click(buttonNamed(forbidden, QStringLiteral("update")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<NewVersionDialog *>(overlays().topLayer()->panel()); }, 2000));
  auto *update = qobject_cast<NewVersionDialog *>(overlays().topLayer()->panel());
  ASSERT_TRUE(update->download());
  EXPECT_EQ(update->download()->downloadUrl(), url);
  EXPECT_TRUE(overlays().layers().contains(forbidden));
  EXPECT_FALSE(forbidden->isFinished());
  save("forbidden_update_dialog");
}

TEST_F(RootViewTest, TheMigrationVeilLiesOverEverything) {
  // A legacy key whose subscription answers late keeps the store migrating for a while.
  serveSubscription(QStringLiteral("/legacy"), {vlessLink(QStringLiteral("Germany 1"))}, std::chrono::milliseconds(1500));
  CoreJson legacy = CoreJson::array();
  legacy.push_back({{"id", "1"}, {"title", "Old"}, {"access", subscriptionLink(QStringLiteral("/legacy")).toStdString()}});
  preferences->setString(Preferences::kVpnKeysLegacy, QString::fromStdString(legacy.dump()));
  offerVersions(version(true, false, true), version(true, false, false));
  start(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return root->migrationLayer() && root->forbiddenLayer(); }, 10000));
  EXPECT_EQ(overlays().topLayer(), root->migrationLayer());
  save("migration_veil");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !root->migrationLayer(); }, 10000));
  EXPECT_EQ(overlays().topLayer(), root->forbiddenLayer());
  EXPECT_EQ(cards().size(), 1);
}

TEST_F(RootViewTest, TheUpdateButtonShowsTheBetaNoticeFirst) {
  preferences->setString("isReceiveBetaVersion", QStringLiteral("true"));
  const QString url = peer.url(QStringLiteral("/dl/WINDOWS_KelmoVPN_beta.exe"));
  offerVersions(version(true, true, false), version(false, true, false, {url}));
  start();
  BottomBar *bar = page()->bottomBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->updateButton()->isVisible(); }, 10000));

  click(bar->updateButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().topLayer() && qobject_cast<InformDialog *>(overlays().topLayer()->panel()); }, 2000));
  save("beta_notice");
  click(buttonNamed(overlays().topLayer(), QStringLiteral("Close")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().layers().isEmpty(); }, 2000));

  click(bar->updateButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().topLayer() && qobject_cast<InformDialog *>(overlays().topLayer()->panel()); }, 2000));
  click(buttonNamed(overlays().topLayer(), QStringLiteral("Update")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().topLayer() && qobject_cast<NewVersionDialog *>(overlays().topLayer()->panel()); }, 2000));
  EXPECT_EQ(overlays().layers().size(), 1);
  EXPECT_EQ(qobject_cast<NewVersionDialog *>(overlays().topLayer()->panel())->download()->downloadUrl(), url);
}

TEST_F(RootViewTest, TheVeilComesWithTheStateSoADoubleClickOnConnectOnlyConnects) {
  connectionTiming.pause = std::chrono::milliseconds(800);
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1"))});
  start();
  vpnKeysProvider->addKey(key);
  ASSERT_EQ(cards().size(), 1);
  KeyCardNew *card = cards().first();
  MyButton *button = connectButton(card);

  // A double click as the window system delivers it (press, release, double-click press, release),
  // every event before the event loop turns again.
  const QPoint middle = button->rect().center();
  QTest::mouseMove(button, middle);
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, middle);
  QTest::mouseDClick(button, Qt::LeftButton, Qt::NoModifier, middle);
  QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, middle);
  ASSERT_TRUE(root->connectionLayer());
  EXPECT_EQ(overlays().topLayer(), root->connectionLayer());
  EXPECT_EQ(connectionProvider->state(), State::connecting);
  EXPECT_EQ(connectionProvider->currentKey(), key);
  save("veil_after_double_click");
  ASSERT_TRUE(waitConnected(card));
  EXPECT_EQ(connectionProvider->currentKey(), key);

  // Ending the connection lays the veil at once too, and taking it away needs no later turn.
  connectionProvider->disconnect();
  ASSERT_TRUE(root->connectionLayer());
  EXPECT_EQ(veilText(), QStringLiteral("Disconnecting..."));
  ASSERT_TRUE(waitForState(State::disconnect));
  EXPECT_FALSE(root->connectionLayer());
}

// A core that dies while the connection is being made, or once it is up: the failure's error comes
// while the veil of the disconnect still lies over the window, and its "OK" answers at once.
TEST_F(RootViewTest, AnErrorThatArrivesUnderwayTakesAPressAtOnce) {
  struct Case {
    const char *name;
    int failureMs;  // when the core gives up, after its start
  };
  // The connection counts as made a second after the cores start; the disconnect takes as long.
  const Case cases[] = {{"while connecting", 150}, {"while connected", 2500}};
  connectionTiming.pause = std::chrono::milliseconds(1000);
  // A key stored before the start: its card is built with the main page, before the layers are.
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1"))});
  preferences->setUtf8(Preferences::kVpnKeysNew, VpnKeyNew::jsonTextOf({key}));
  start();
  ASSERT_EQ(cards().size(), 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    xray.writeScenario({{"print", {{{"stream", "stderr"}, {"text", "FATAL gone"}, {"afterMs", c.failureMs}}}}});
    click(connectButton(cards().first()));
    auto *error = waitForDialog<ErrorDialog>(15000);
    ASSERT_TRUE(error);
    // The disconnect that follows the failure is still under way, under its veil.
    EXPECT_NE(connectionProvider->state(), State::disconnect);
    EXPECT_TRUE(overlays().layers().contains(root->connectionLayer()));
    QAbstractButton *ok = buttonNamed(error, QStringLiteral("OK"));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->isEnabledTo(window));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(ok);
    ASSERT_TRUE(node && node->actionInterface());
    EXPECT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    if (c.failureMs < 1000) save("error_over_veil");
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(overlays().topLayer(), root->connectionLayer());
    EXPECT_NE(connectionProvider->state(), State::disconnect);
    ASSERT_TRUE(waitForState(State::disconnect));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().layers().isEmpty(); }, 2000));
  }
}
