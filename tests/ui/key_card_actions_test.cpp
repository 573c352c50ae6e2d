/*
 * Drives each button on a key card and checks the dialogs, connection states and stored keys that
 * follow. Each test first prepares its inputs: pasted or subscription keys, and where needed an
 * Xray scenario or a subscription answer from the HTTPS peer. It then calls start() and adds the
 * keys to the provider, so the cards exist before any click. Dialogs live as panels on the overlay
 * host's layers. A test closes each dialog and waits until no layer is left, so the next step
 * starts with nothing open. Captions and texts are matched in English, which the fixture selects.
 */
#include "ui/main_window_harness.h"

#include "ui/dialogs/alien_key_dialog.h"
#include "ui/dialogs/dialog_content.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/form_dialog.h"
#include "ui/dialogs/inform_dialog.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_c.h"
#include "ui/screens/key_editor/key_page_new.h"
#include "ui/screens/location_picker/change_location_dialog.h"

#include <QLabel>

using namespace harness;

namespace {

// Fixture for the card action tests. SetUp fixes the locale and connect mode, and the helpers find
// card buttons and read dialogs and key entries.
class KeyCardActionsTest : public MainWindowTest {
 public:
  // Buttons are found by their English captions and texts are compared in English, so the locale
  // must be English before the window starts. Proxy mode runs Xray alone.
  void SetUp() override {
    MainWindowTest::SetUp();
    preferences->writeLocale(QStringLiteral("English"));
    preferences->writeConnectMode(ConnectMode::proxy);
  }
  // findChild returns a single match, so the card's connect button is taken to be the MyButton
  // that the search reaches first.
  static MyButton *connectButton(KeyCardNew *card) { return card->findChild<MyButton *>(); }
  // Null when the card has no such button or it is not a MyButtonC, since qobject_cast of null is
  // null. key_card_test shows that a pasted key has no refresh button.
  static MyButtonC *refreshButton(KeyCardNew *card) {
    return qobject_cast<MyButtonC *>(cardButton(card, QStringLiteral("Refresh subscription")));
  }
  // The panels of the open layers, bottom first.
  QList<QWidget *> panels() const {
    QList<QWidget *> out;
    for (OverlayLayer *layer : overlays().layers()) out << layer->panel();
    return out;
  }
  // Empty when the dialog body has no text label, so the text checks fail instead of dereferencing
  // null.
  static QString textOf(FormDialog *dialog) {
    const QLabel *label = dialog->body()->textLabel();
    return label ? label->text() : QString();
  }
  // Scans every layer, not only the top one, so a second error dialog stacked underneath would be
  // counted too.
  QList<ErrorDialog *> errorDialogs() const {
    QList<ErrorDialog *> out;
    for (QWidget *panel : panels())
      if (auto *dialog = qobject_cast<ErrorDialog *>(panel)) out << dialog;
    return out;
  }
  // Keeps the order of the key's entries, so comparisons check order as well as content.
  QStringList entryAddresses(const VpnKeyPtr &key) const {
    QStringList out;
    for (const VlessStaticNew &entry : key->vlessStatics) out << entry.address;
    return out;
  }
};

}  // namespace

// Both cards exist so that a core failure reported once per card would show up as a second dialog.
// Exactly one is expected.
TEST_F(KeyCardActionsTest, ACoreFailureIsShownOnceWhateverTheNumberOfCards) {
  const QString fatal = QStringLiteral("Failed to start: FATAL the fake core gives up");
  // The scenario prints the fatal line on stderr 300 ms after the core starts, so the failure
  // arrives while the connect is under way.
  xray.writeScenario({{"print", {{{"stream", "stderr"}, {"text", fatal.toStdString()}, {"afterMs", 300}}}}});
  const VpnKeyPtr first = pastedKey(QStringLiteral("First"), {vlessLink(QStringLiteral("Germany 1"))});
  const VpnKeyPtr second = pastedKey(QStringLiteral("Second"), {vlessLink(QStringLiteral("Finland 2"))});
  start();
  vpnKeysProvider->addKey(first);
  vpnKeysProvider->addKey(second);
  ASSERT_EQ(cards().size(), 2);

  click(connectButton(cards()[1]));
  ErrorDialog *error = waitForDialog<ErrorDialog>(15000);
  ASSERT_TRUE(error);
  // The dialog prefixes "Xray error: " to the core's text and may add more after it, hence
  // startsWith. On failure the full text is streamed out.
  EXPECT_TRUE(textOf(error).startsWith(QStringLiteral("Xray error: ") + fatal)) << textOf(error).toStdString();
  EXPECT_FALSE(error->isWarning());
  // The dialog count is taken only after the state has fallen back to disconnect and the UI has
  // settled, so any late duplicate would already be on screen.
  ASSERT_TRUE(waitForState(State::disconnect));
  settle();
  EXPECT_EQ(errorDialogs().size(), 1);
  EXPECT_FALSE(connectionProvider->errorMessage());
  save("card_core_failure");

  click(buttonNamed(error, QStringLiteral("OK")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().layers().isEmpty(); }, 2000));
  // Later notifications find nothing more to show.
  Q_EMIT connectionProvider->changed();
  settle();
  EXPECT_TRUE(overlays().layers().isEmpty());
}

// One card is asked to connect three times, and each time the foreign-key dialog appears first.
// Two answers leave the key disconnected. The third connects.
TEST_F(KeyCardActionsTest, AForeignSubscriptionAsksFirstAndOnlyGoingOnConnects) {
  const QString path = QStringLiteral("/foreign");
  serveSubscription(path, {vlessLink(QStringLiteral("Germany 1"))});
  const VpnKeyPtr key = subscriptionKey(QStringLiteral("Foreign"), path, {vlessLink(QStringLiteral("Germany 1"))}, true);
  // Gives the "Buy a key" answer a URL to open. The last check expects exactly this one URL.
  settings.defaultLinks[QStringLiteral("buy_link")] = QStringLiteral("https://kelmo.example/buy");
  start();
  vpnKeysProvider->addKey(key);
  ASSERT_EQ(cards().size(), 1);
  KeyCardNew *card = cards().first();

  // name labels the trace, answer closes the dialog in its own way, and connects tells whether a
  // connection must follow.
  struct Step {
    const char *name;
    std::function<void(KeyCardActionsTest &, AlienKeyDialog *)> answer;
    bool connects;
  };
  const QList<Step> steps{
      {"buy a key", [](KeyCardActionsTest &, AlienKeyDialog *dialog) { click(buttonNamed(dialog, QStringLiteral("Buy a key"))); }, false},
      {"beside the dialog",
       [](KeyCardActionsTest &t, AlienKeyDialog *) {
         OverlayLayer *layer = t.overlays().topLayer();
         // The point (3, 3) of the top layer is taken to lie outside the dialog panel.
         QTest::mouseClick(layer, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
       },
       false},
      {"risk it", [](KeyCardActionsTest &, AlienKeyDialog *dialog) { click(buttonNamed(dialog, QStringLiteral("Risk losing your data"))); }, true},
  };
  // The order matters. The answers that leave the key disconnected let the next connect click ask
  // again, and "risk it" comes last because it leaves the key connected.
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    click(connectButton(card));
    AlienKeyDialog *dialog = waitForDialog<AlienKeyDialog>();
    ASSERT_TRUE(dialog);
    // The question comes before any connection attempt, so the state is still disconnect.
    EXPECT_EQ(connectionProvider->state(), State::disconnect);
    if (!step.connects) save("card_foreign_key_asks");
    step.answer(*this, dialog);
    // The wait ends once the foreign-key dialog is gone, even if another dialog has taken its
    // place on top after connecting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlays().topLayer() || !qobject_cast<AlienKeyDialog *>(overlays().topLayer()->panel()); }, 2000));
    if (step.connects) {
      ASSERT_TRUE(waitConnected(card));
    } else {
      settle();
      EXPECT_EQ(connectionProvider->state(), State::disconnect);
      EXPECT_FALSE(connectionProvider->currentKey());
    }
  }
  // Only the buy answer opens a URL; clicking beside the dialog and risking it open none.
  EXPECT_EQ(openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://kelmo.example/buy"))});
}

// The subscription answers after 1500 ms, which keeps the card in its updating state long enough
// to click connect during the refresh.
TEST_F(KeyCardActionsTest, ARefreshIgnoresTheConnectButtonAndStoresTheNewEntries) {
  const QString path = QStringLiteral("/sub");
  const VpnKeyPtr key = subscriptionKey(QStringLiteral("Mine"), path, {vlessLink(QStringLiteral("Germany 1"))});
  serveSubscription(path, {vlessLink(QStringLiteral("Finland 1"), QStringLiteral("new.example.com"), QStringLiteral("10.0.0.9")),
                           vlessLink(QStringLiteral("Sweden 2"), QStringLiteral("new.example.com"), QStringLiteral("10.0.0.8"))},
                    std::chrono::milliseconds(1500));
  start();
  vpnKeysProvider->addKey(key);
  ASSERT_EQ(cards().size(), 1);
  KeyCardNew *card = cards().first();
  MyButtonC *refresh = refreshButton(card);
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->imagePath(), KeyCardNew::kRefreshPicture);

  click(refresh);
  // Updating is already true right after the click, before the event loop has run.
  ASSERT_TRUE(card->isUpdating());
  settle();
  // While updating, the refresh button shows its placeholder content in place of its image.
  EXPECT_EQ(refresh->content(), MyButtonC::Content::placeholder);
  save("card_refreshing");
  // A connect click during the refresh is ignored: the state stays disconnect.
  click(connectButton(card));
  settle();
  EXPECT_EQ(connectionProvider->state(), State::disconnect);

  ASSERT_TRUE(QTest::qWaitFor([&] { return !card->isUpdating(); }, 10000));
  settle();
  EXPECT_EQ(refresh->imagePath(), KeyCardNew::kRefreshPicture);
  // The entries change, but the id and title stay those of the original key, so the key is updated
  // in place rather than replaced by a new one.
  EXPECT_EQ(entryAddresses(vpnKeysProvider->vpnKeys().first()), (QStringList{QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.8")}));
  EXPECT_EQ(vpnKeysProvider->vpnKeys().first()->id, key->id);
  EXPECT_EQ(vpnKeysProvider->vpnKeys().first()->title, QStringLiteral("Mine"));
  EXPECT_EQ(connectionProvider->state(), State::disconnect);
  // Stored: a fresh store reads the new entries.
  EXPECT_TRUE(preferences->getString(Preferences::kVpnKeysNew).value_or(QString()).contains(QStringLiteral("10.0.0.9")));
  // A successful refresh opens no dialog.
  EXPECT_TRUE(overlays().layers().isEmpty());
}

// The first key is connected while both keys are refreshed in turn. Only the connected key's
// refresh may touch the connection, and it does so by reconnecting.
TEST_F(KeyCardActionsTest, ARefreshOfTheConnectedKeyReconnectsWithTheNewEntries) {
  const QString path = QStringLiteral("/sub");
  const VpnKeyPtr key = subscriptionKey(QStringLiteral("Mine"), path, {vlessLink(QStringLiteral("Germany 1"))});
  const VpnKeyPtr other = subscriptionKey(QStringLiteral("Other"), QStringLiteral("/other"), {vlessLink(QStringLiteral("Germany 1"))});
  serveSubscription(path, {vlessLink(QStringLiteral("Finland 1"), QStringLiteral("new.example.com"), QStringLiteral("10.0.0.9"))});
  serveSubscription(QStringLiteral("/other"), {vlessLink(QStringLiteral("Sweden 1"), QStringLiteral("x.example.com"), QStringLiteral("10.0.0.7"))});
  start();
  vpnKeysProvider->addKey(key);
  vpnKeysProvider->addKey(other);
  ASSERT_EQ(cards().size(), 2);
  click(connectButton(cards()[0]));
  ASSERT_TRUE(waitConnected(cards()[0]));
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().layers().isEmpty(); }, 2000));

  // The other key's refresh only stores its entries.
  QList<ConnectionProviderState> states;
  // Records a state only when it differs from the last one recorded, so repeated changed signals
  // with the same state add nothing.
  QObject::connect(connectionProvider, &ConnectionProvider::changed, connectionProvider, [&] {
    if (states.isEmpty() || states.last() != connectionProvider->state()) states << connectionProvider->state();
  });
  click(refreshButton(cards()[1]));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !cards()[1]->isUpdating(); }, 10000));
  EXPECT_EQ(entryAddresses(vpnKeysProvider->vpnKeys()[1]), QStringList{QStringLiteral("10.0.0.7")});
  // The other key's refresh leaves either no state change or only connect, and never a reconnect.
  EXPECT_TRUE(states.isEmpty() || states == QList<ConnectionProviderState>{State::connect});

  click(refreshButton(cards()[0]));
  // Refreshing the connected key must pass through reconnecting before it is connected again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return states.contains(State::reconnecting); }, 10000));
  ASSERT_TRUE(waitConnected(cards()[0]));
  EXPECT_EQ(entryAddresses(connectionProvider->currentKey()), QStringList{QStringLiteral("10.0.0.9")});
  // The configuration Xray runs on holds the new entry.
  QFile config(base.filePath(QStringLiteral("lib_win/xrayconfig.json")));
  ASSERT_TRUE(config.open(QIODevice::ReadOnly));
  EXPECT_TRUE(config.readAll().contains("10.0.0.9"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().layers().isEmpty(); }, 3000));
  settle();
  save("card_refreshed_reconnected");
}

// Two failure cases share one card. A 404 answer, and a valid answer sent after 3 s, well past the
// 400 ms refresh limit. Both must show the same error and keep the old entry.
TEST_F(KeyCardActionsTest, ARefreshThatFailsOrRunsPastItsLimitIsShownAndChangesNothing) {
  // 400 ms is far shorter than the 3 s delay of the second case, so the limit always fires first.
  timings.keyCard.refreshLimit = std::chrono::milliseconds(400);
  const QList<std::pair<const char *, HttpsPeer::Reply>> cases{
      {"not found", HttpsPeer::Reply{404, {}}},
      {"too late", HttpsPeer::Reply{200, vlessLink(QStringLiteral("Finland 1")).toUtf8().toBase64(), "text/plain", std::chrono::seconds(3)}},
  };
  const QString path = QStringLiteral("/sub");
  const VpnKeyPtr key = subscriptionKey(QStringLiteral("Mine"), path, {vlessLink(QStringLiteral("Germany 1"))});
  start();
  vpnKeysProvider->addKey(key);
  ASSERT_EQ(cards().size(), 1);
  KeyCardNew *card = cards().first();
  // Each case closes its dialog and waits for an empty overlay, so the next case's waitForDialog
  // finds only its own dialog.
  for (const auto &[name, reply] : cases) {
    SCOPED_TRACE(name);
    // Replaces the answer for the path, so each case's refresh meets that case's reply.
    peer.setReply(path, reply);
    click(refreshButton(card));
    // Waits up to 8 s, longer than the late reply's 3 s, so the dialog also has time to appear in
    // the too-late case.
    ErrorDialog *error = waitForDialog<ErrorDialog>(8000);
    ASSERT_TRUE(error);
    EXPECT_EQ(textOf(error), QStringLiteral("Couldn't update access key.\n\nClick \"disconnect\" from the server and try again."));
    EXPECT_FALSE(card->isUpdating());
    EXPECT_EQ(entryAddresses(vpnKeysProvider->vpnKeys().first()), QStringList{QStringLiteral("10.0.0.1")});
    save("card_refresh_failed");
    click(buttonNamed(error, QStringLiteral("OK")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().layers().isEmpty(); }, 2000));
  }
}

// The Location button has three behaviours. With nothing connected it explains. On another key's
// card it does nothing. On the connected key's card it opens the picker for that key.
TEST_F(KeyCardActionsTest, TheLocationButtonExplainsOpensThePickerOrDoesNothing) {
  const VpnKeyPtr first = pastedKey(QStringLiteral("First"), {vlessLink(QStringLiteral("Germany 1"))});
  const VpnKeyPtr second = pastedKey(QStringLiteral("Second"), {vlessLink(QStringLiteral("Finland 2"))});
  start();
  vpnKeysProvider->addKey(first);
  vpnKeysProvider->addKey(second);
  ASSERT_EQ(cards().size(), 2);

  // Nothing connected: the information dialog says why.
  click(cardButton(cards()[1], QStringLiteral("Location")));
  InformDialog *info = waitForDialog<InformDialog>();
  ASSERT_TRUE(info);
  EXPECT_EQ(textOf(info), QStringLiteral("To view the locations, click \"Connect\""));
  save("card_location_without_connection");
  click(buttonNamed(info, QStringLiteral("OK")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().layers().isEmpty(); }, 2000));

  click(connectButton(cards()[0]));
  ASSERT_TRUE(waitConnected(cards()[0]));
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().layers().isEmpty(); }, 2000));
  // Another key's location button does nothing; the connected key's opens the picker.
  click(cardButton(cards()[1], QStringLiteral("Location")));
  // After settling, the absence of any layer shows that the click on the other card opened
  // nothing.
  settle();
  EXPECT_TRUE(overlays().layers().isEmpty());
  click(cardButton(cards()[0], QStringLiteral("Location")));
  auto *picker = waitForDialog<ChangeLocationDialog>();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->key(), first);
}

// The masking help opens as an overlay dialog, while Key settings opens the key editor as a page
// of the window.
TEST_F(KeyCardActionsTest, TheMaskingHelpAndTheKeySettingsButton) {
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1"))});
  start();
  vpnKeysProvider->addKey(key);
  ASSERT_EQ(cards().size(), 1);
  KeyCardNew *card = cards().first();

  click(buttonNamed(card, QStringLiteral("What is masking")));
  FormDialog *help = waitForDialog<FormDialog>();
  ASSERT_TRUE(help);
  EXPECT_EQ(help->title(), QStringLiteral("Traffic masking"));
  EXPECT_TRUE(textOf(help).startsWith(QStringLiteral("The feature hides VPN traffic")));
  save("card_masking_help");
  click(buttonNamed(help, QStringLiteral("Close")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlays().layers().isEmpty(); }, 2000));

  click(cardButton(card, QStringLiteral("Key settings")));
  // Checked right after the click with no wait, so the editor page must be on top synchronously.
  auto *editor = qobject_cast<KeyPageNew *>(window->topPage());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->vpnKey(), key);
}
