/*
 * Checks what a key card shows as its key connects, switches and disconnects: the status line, the
 * mask line, the connect caption, the status colour and the Location image. It also checks how the
 * card reflects the entry the balancer picks, and how its texts follow a change of locale. The
 * status and mask lines are read from the card's static texts. They are told apart by the "Masked:
 * " prefix and by skipping the key's title. untilBalancerKnown keeps running health ticks until
 * the key names an entry in use, which several checks wait for before reading the card.
 */
#include "ui/main_window_harness.h"

#include "keys/vless_location_new.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_c.h"

#include "support/await_task.h"

using namespace harness;

namespace {

// Fixture for the card display tests. It fixes the locale and connect mode and adds readers for
// the card's text lines and entry tags.
class KeyCardTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    preferences->writeLocale(QStringLiteral("English"));
    // Proxy mode: Xray alone, the system proxy in the keyfile backend.
    preferences->writeConnectMode(ConnectMode::proxy);
  }
  static MyButton *connectButton(KeyCardNew *card) { return card->findChild<MyButton *>(); }
  // Null when the card has no button with this caption or it is not a MyButtonC.
  static MyButtonC *button(KeyCardNew *card, const char *name) {
    return qobject_cast<MyButtonC *>(cardButton(card, QLatin1String(name)));
  }
  // Returns the first static text that is neither the mask line nor the key's title. For a
  // disconnected card titled "First" with texts "First", "disconnected" and "Masked: —" it returns
  // "disconnected". Returns empty when no text qualifies.
  static QString statusLine(KeyCardNew *card) {
    for (const QString &text : staticTexts(card))
      if (!text.startsWith(QStringLiteral("Masked: ")) && text != card->vpnKey()->title) return text;
    return {};
  }
  static QString maskLine(KeyCardNew *card) {
    for (const QString &text : staticTexts(card))
      if (text.startsWith(QStringLiteral("Masked: "))) return text;
    return {};
  }
  // Health ticks until the balancer has named the entry in use (the control channel of a core that
  // has just started may need a few tries).
  bool untilBalancerKnown(const VpnKeyPtr &key) {
    // Each try awaits one health tick. The wait ends when a tick reports success and the key has a
    // balancer entry, with up to 15 s overall.
    return QTest::qWaitFor([&] { return awaitTask(connectionProvider->healthTick()) && key->balancerVlessStatic(); }, 15000);
  }
  // The tag of the entry of `key` with this title.
  static QString tagOf(const VpnKeyPtr &key, const QString &title) {
    for (const VlessStaticNew &entry : key->vlessStatics)
      if (entry.title == title) return entry.tag;
    // Marks the test failed but lets it go on with an empty tag.
    ADD_FAILURE() << "no entry " << title.toStdString();
    return {};
  }
};

}  // namespace

// Two pasted keys, each with its own host and address, so the texts of each card show which key it
// is about.
TEST_F(KeyCardTest, ConnectSwitchAndDisconnectFromTheCards) {
  const VpnKeyPtr first = pastedKey(QStringLiteral("First"), {vlessLink(QStringLiteral("Germany 1"), QStringLiteral("one.example.com"), QStringLiteral("10.0.0.1"))});
  const VpnKeyPtr second = pastedKey(QStringLiteral("Second"), {vlessLink(QStringLiteral("Finland 2"), QStringLiteral("two.example.com"), QStringLiteral("10.0.0.2"))});
  // Every entry answers its probes, so the balancer names the entry in use.
  xray.writeScenario({{"default", {{"alive", true}, {"delay", 40}}}});
  start();
  vpnKeysProvider->addKey(first);
  vpnKeysProvider->addKey(second);
  ASSERT_EQ(cards().size(), 2);
  KeyCardNew *a = cards()[0];
  KeyCardNew *b = cards()[1];
  // Before any connection, both cards are red, show the disabled world image and have no refresh
  // button.
  for (KeyCardNew *card : {a, b}) {
    EXPECT_EQ(statusLine(card), QStringLiteral("disconnected"));
    EXPECT_EQ(maskLine(card), QStringLiteral("Masked: —"));
    EXPECT_EQ(connectButton(card)->caption(), QStringLiteral("connect"));
    EXPECT_EQ(card->statusColor(), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(button(card, "Location")->imagePath(), KeyCardNew::kWorldDisabledPicture);
    // A pasted key has no refresh button.
    EXPECT_FALSE(button(card, "Refresh subscription"));
  }
  save("card_two_disconnected");

  click(connectButton(a));
  // The state leaves disconnect synchronously with the click.
  EXPECT_NE(connectionProvider->state(), State::disconnect);
  ASSERT_TRUE(waitConnected(a)) << connectionProvider->errorMessage().value_or(QString()).toStdString();
  ASSERT_TRUE(untilBalancerKnown(first));
  // Waits for the green colour and the first entry's address together, since both follow the
  // balancer's answer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return a->statusColor() == QColor(0x2F, 0xFF, 0x82) && statusLine(a) == QStringLiteral("10.0.0.1"); }, 10000));
  settle();
  EXPECT_EQ(maskLine(a), QStringLiteral("Masked: one.example.com"));
  EXPECT_EQ(connectButton(a)->caption(), QStringLiteral("disconnect"));
  // Once connected, the Location button shows the flag of the entry's location instead of the
  // world image.
  EXPECT_EQ(button(a, "Location")->imagePath(), VlessLocations::circleFlagImage(*first->vlessStatics.first().location));
  // The other card is about its own key.
  EXPECT_EQ(statusLine(b), QStringLiteral("disconnected"));
  EXPECT_EQ(maskLine(b), QStringLiteral("Masked: —"));
  EXPECT_EQ(connectButton(b)->caption(), QStringLiteral("connect"));
  EXPECT_EQ(b->statusColor(), QColor(0xFF, 0x00, 0x00));
  save("card_first_connected");

  // Connecting the second key switches to it.
  click(connectButton(b));
  // Connecting the other key goes through reconnecting rather than a disconnect followed by a new
  // connect.
  ASSERT_TRUE(QTest::qWaitFor([&] { return connectionProvider->state() == State::reconnecting; }, 5000));
  ASSERT_TRUE(waitConnected(b));
  ASSERT_TRUE(untilBalancerKnown(second));
  // The switch is complete only when the new card shows its address and the old card is back to
  // disconnected.
  ASSERT_TRUE(QTest::qWaitFor([&] { return statusLine(b) == QStringLiteral("10.0.0.2") && statusLine(a) == QStringLiteral("disconnected"); }, 10000));
  settle();
  EXPECT_EQ(maskLine(b), QStringLiteral("Masked: two.example.com"));
  EXPECT_EQ(connectionProvider->currentKey(), second);
  save("card_second_connected");

  // The connected card's button now disconnects.
  click(connectButton(b));
  ASSERT_TRUE(waitForState(State::disconnect));
  settle();
  EXPECT_EQ(statusLine(b), QStringLiteral("disconnected"));
  EXPECT_EQ(connectButton(b)->caption(), QStringLiteral("connect"));
  EXPECT_FALSE(connectionProvider->currentKey());
}

// Each case connects a fresh key with a given set of entries, a given live entry for the balancer
// and a given internet check. It then runs that case's checks on the card.
TEST_F(KeyCardTest, TheConnectedCardShowsTheEntryInUse) {
  struct Case {
    const char *name;
    QStringList fragments;
    const char *alive;  // the entry the balancer picks; none when every probe fails
    // Passed to setInternet, which sets how the connection check turns out. In the one-entry case,
    // false gives the colour its comment names.
    bool internet;
    std::function<void(KeyCardTest &, KeyCardNew *, const VpnKeyPtr &)> check;
  };
  const QList<Case> cases{
      // One entry: its address and flag as soon as the connection is up, before any balancer answer.
      {"one entry", {QStringLiteral("Germany 1")}, nullptr, false,
       [](KeyCardTest &, KeyCardNew *card, const VpnKeyPtr &key) {
         EXPECT_EQ(statusLine(card), QStringLiteral("10.0.0.1"));
         EXPECT_EQ(card->statusColor(), QColor(0xFF, 0xBB, 0x00));  // connected, but the check fails
         EXPECT_EQ(button(card, "Location")->imagePath(), VlessLocations::circleFlagImage(*key->vlessStatics.first().location));
         // The masking shown is that of the entry in use, which the balancer has not named yet.
         EXPECT_EQ(maskLine(card), QStringLiteral("Masked: —"));
       }},
      // Several entries and no balancer answer: nothing is known yet.
      {"no answer", {QStringLiteral("Germany 1"), QStringLiteral("Finland 2")}, nullptr, true,
       [](KeyCardTest &, KeyCardNew *card, const VpnKeyPtr &) {
         EXPECT_EQ(statusLine(card), QStringLiteral("Servers are not available"));
         EXPECT_EQ(button(card, "Location")->content(), MyButtonC::Content::placeholder);
         EXPECT_EQ(maskLine(card), QStringLiteral("Masked: —"));
       }},
      // The balancer's pick is the optimal entry: the speed mark.
      {"optimal pick", {QStringLiteral("Germany 1"), QStringLiteral("Оптимальный 2")}, "Оптимальный 2", true,
       [](KeyCardTest &, KeyCardNew *card, const VpnKeyPtr &) {
         EXPECT_EQ(button(card, "Location")->imagePath(), KeyCardNew::kSpeedPicture);
       }},
  };
  // start runs once. Each case adds its own key, then disconnects it and deletes it at the end, so
  // each case works on a single card.
  start();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QStringList links;
    for (const QString &fragment : c.fragments) links << vlessLink(fragment);
    const VpnKeyPtr key = pastedKey(QStringLiteral("Key"), links);
    vpnKeysProvider->addKey(key);
    // Maps the tag of the chosen entry to a live probe with an 80 ms delay. The object stays empty
    // when no entry is alive, so every probe fails.
    CoreJson outbounds = CoreJson::object();
    if (c.alive) outbounds[tagOf(key, QString::fromUtf8(c.alive)).toStdString()] = {{"alive", true}, {"delay", 80}};
    xray.writeScenario({{"outbounds", outbounds}});
    setInternet(c.internet);
    KeyCardNew *card = cardOf(key);
    ASSERT_TRUE(card);
    click(connectButton(card));
    ASSERT_TRUE(waitConnected(card)) << connectionProvider->errorMessage().value_or(QString()).toStdString();
    // Waits for the balancer only when an entry can answer. Otherwise the check reads the card
    // before any pick.
    if (c.alive) ASSERT_TRUE(untilBalancerKnown(key));
    settle();
    c.check(*this, card, key);
    // The snapshot name comes from the case name with spaces as underscores, e.g. "one entry"
    // gives "card_entry_one_entry".
    save((QStringLiteral("card_entry_") + QString::fromLatin1(c.name).replace(' ', '_')).toLatin1().constData());
    click(connectButton(card));
    ASSERT_TRUE(waitForState(State::disconnect));
    vpnKeysProvider->deleteKey(*key);
    settle();
  }
}

// The card and the empty-state panel must show Russian texts as soon as the locale changes, and
// English again when it changes back while connected.
TEST_F(KeyCardTest, ThePanelAndTheCardsFollowTheLanguageAtOnce) {
  const VpnKeyPtr key = pastedKey(QStringLiteral("Дом"), {vlessLink(QStringLiteral("Germany 1"), QStringLiteral("one.example.com"))});
  xray.writeScenario({{"default", {{"alive", true}, {"delay", 40}}}});
  start();
  appState->changeLocale(appState->localeCustom().locales().at(0));  // Russian
  settle();
  // With no key added yet, the main tab shows its without-keys widget, whose buy button must
  // already be in Russian.
  ASSERT_TRUE(vpnTab()->withoutKeysWidget());
  EXPECT_TRUE(buttonNamed(vpnTab()->withoutKeysWidget(), QStringLiteral("купить новый ключ")));
  save("main_without_keys_ru");

  vpnKeysProvider->addKey(key);
  KeyCardNew *card = cardOf(key);
  ASSERT_TRUE(card);
  EXPECT_EQ(connectButton(card)->caption(), QStringLiteral("подключиться"));
  EXPECT_TRUE(staticTexts(card).contains(QStringLiteral("отключен")));
  EXPECT_TRUE(staticTexts(card).contains(QStringLiteral("Маска: —")));
  save("card_disconnected_ru");

  click(connectButton(card));
  ASSERT_TRUE(waitConnected(card));
  ASSERT_TRUE(untilBalancerKnown(key));
  ASSERT_TRUE(QTest::qWaitFor([&] { return staticTexts(card).contains(QStringLiteral("10.0.0.1")); }, 10000));
  settle();
  EXPECT_EQ(connectButton(card)->caption(), QStringLiteral("отключиться"));
  save("card_connected_ru");

  // Back to English while connected: every text changes with it.
  appState->changeLocale(appState->localeCustom().locales().at(1));
  settle();
  EXPECT_EQ(connectButton(card)->caption(), QStringLiteral("disconnect"));
  // The mask line keeps the entry's host across the change and only its label changes language.
  EXPECT_TRUE(staticTexts(card).contains(QStringLiteral("Masked: one.example.com")));
  click(connectButton(card));
  ASSERT_TRUE(waitForState(State::disconnect));
}
