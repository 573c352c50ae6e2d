#include "ui/main_window_harness.h"

#include "ui/dialogs/alien_key_dialog.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/shell/tray_view.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QSystemTrayIcon>

using namespace harness;
using namespace Qt::StringLiterals;

namespace {

// What a menu item shows: its text, whether it can be pressed, whether it is marked.
struct Item {
  QString text;
  bool enabled = true;
  bool checked = false;
  bool operator==(const Item &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Item &item) {
  return out << '"' << item.text.toStdString() << '"' << (item.enabled ? "" : " disabled") << (item.checked ? " checked" : "");
}

class TrayTest : public MainWindowTest {
 public:
  void SetUp() override {
    MainWindowTest::SetUp();
    preferences->writeConnectMode(ConnectMode::proxy);
  }
  void startWithTray(const QString &language) {
    preferences->writeLocale(language);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray() != nullptr; }, 5000));
  }
  QSystemTrayIcon *tray() const { return startup->app().tray(); }
  TrayView &view() const { return startup->trayView(); }
  QMenu *menu() const { return tray()->contextMenu(); }

  // The menu as the user reads it, separators as "-".
  static QList<Item> itemsOf(QMenu *menu) {
    QList<Item> items;
    for (QAction *action : menu->actions()) {
      if (action->isSeparator())
        items << Item{QStringLiteral("-")};
      else
        items << Item{action->text(), action->isEnabled(), action->isChecked()};
    }
    return items;
  }
  QList<Item> items() {
    settle();
    return itemsOf(menu());
  }
  QList<Item> keyItems() {
    settle();
    return itemsOf(view().keysMenu());
  }
  // Pops `menu` up as the desktop would and clicks the item with `text`.
  void press(QMenu *menu, const QString &text) {
    settle();
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Found once the menu is up: whatever ran meanwhile may have changed its items.
    QAction *target = nullptr;
    for (QAction *action : menu->actions())
      if (action->text() == text) target = action;
    ASSERT_TRUE(target) << text.toStdString();
    const QPoint at = menu->actionGeometry(target).center();
    QTest::mouseMove(menu, at);
    QSignalSpy triggered(target, &QAction::triggered);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(triggered.count(), 1) << text.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 2000));
  }
  // The menu as a picture, popped up.
  void saveMenu(QMenu *shown, const char *name) {
    shown->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    savePng(*shown, QLatin1String(name));
    shown->hide();
  }
  void switchLanguage(const QString &code) {
    for (const LocaleTable &table : appState->localeCustom().locales())
      if (table.value(QStringLiteral("langCode")) == code) appState->changeLocale(table);
    settle();
  }
  // Hidden, as closing the window leaves it.
  void hideWindow() {
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startup->app().isWindowHidden(); }, 2000));
  }
};

struct Language {
  const char *stored;
  const char *code;
  QString noKeys, keys, open, connect, disconnect, connecting, disconnected, connected;
};

const QList<Language> kLanguages{
    {"English", "en", u"No keys"_s, u"Keys"_s, u"Open Kelmo VPN"_s, u"Connect: %1"_s, u"Disconnect: %1"_s,
     u"Connecting..."_s, u"disconnected"_s, u"connected"_s},
    {"Русский", "ru", u"Нет ключей"_s, u"Ключи"_s, u"Открыть Kelmo VPN"_s, u"Подключить: %1"_s, u"Отключить: %1"_s,
     u"Подключаемся..."_s, u"отключен"_s, u"подключен"_s},
};

class TrayMenuTest : public TrayTest, public ::testing::WithParamInterface<Language> {};

}  // namespace

TEST_P(TrayMenuTest, TheMenuFollowsTheKeysAndTheConnection) {
  {
    const Language &language = GetParam();
    const bool english = QLatin1String(language.code) == QLatin1String("en");
    startWithTray(QString::fromUtf8(language.stored));
    const Item separator{QStringLiteral("-")};
    const Item quit{QStringLiteral("Quit")};
    const Item open{language.open};

    // No keys.
    EXPECT_EQ(items(), (QList<Item>{{language.noKeys, false}, {language.keys, false}, separator, open, separator, quit}));
    EXPECT_EQ(view().iconPath(), TrayView::kDisconnectedIcon);
    EXPECT_EQ(tray()->toolTip(), QStringLiteral("Kelmo VPN — ") + language.disconnected);
    if (english) saveMenu(menu(), "tray_menu_no_keys");

    // Two keys, nothing connected: the first key is the one to connect.
    const VpnKeyPtr first = pastedKey(QStringLiteral("First & best"), {vlessLink(QStringLiteral("Germany 1"))});
    const VpnKeyPtr second = pastedKey(QStringLiteral("Second"), {vlessLink(QStringLiteral("Finland 2"), QStringLiteral("www.example.com"), QStringLiteral("10.0.0.2"))});
    vpnKeysProvider->addKey(first);
    vpnKeysProvider->addKey(second);
    ASSERT_EQ(cards().size(), 2);
    const QString firstShown = QStringLiteral("First && best");
    EXPECT_EQ(items(), (QList<Item>{{language.connect.arg(firstShown)}, {language.keys}, separator, open, separator, quit}));
    EXPECT_EQ(keyItems(), (QList<Item>{{firstShown}, {QStringLiteral("Second")}}));

    // Connecting from the menu: the item says so and cannot be pressed meanwhile.
    press(menu(), language.connect.arg(firstShown));
    ASSERT_TRUE(waitForState(State::connecting, 5000));
    EXPECT_EQ(items().first(), (Item{language.connecting, false}));
    EXPECT_FALSE(view().keysMenu()->menuAction()->isEnabled());
    EXPECT_EQ(view().iconPath(), TrayView::kConnectingIcon);
    if (english) saveMenu(menu(), "tray_menu_connecting");

    // Connected: the same result as the card's button.
    KeyCardNew *firstCard = cardOf(first);
    ASSERT_TRUE(waitConnected(firstCard));
    EXPECT_EQ(items().first(), Item{language.disconnect.arg(firstShown)});
    EXPECT_EQ(keyItems(), (QList<Item>{{firstShown, true, true}, {QStringLiteral("Second")}}));
    EXPECT_EQ(view().iconPath(), TrayView::kConnectedIcon);
    EXPECT_EQ(tray()->toolTip(), QStringLiteral("Kelmo VPN — ") + language.connected + QStringLiteral("\nFirst & best — Germany"));
    EXPECT_EQ(firstCard->connectCaption(), appState->localeCustom().text(QStringLiteral("disconnect")));
    if (english) {
      saveMenu(menu(), "tray_menu_connected");
      saveMenu(view().keysMenu(), "tray_menu_keys");
    }

    // The language changes at once.
    switchLanguage(english ? QStringLiteral("ru") : QStringLiteral("en"));
    const Language &other = kLanguages[english ? 1 : 0];
    EXPECT_EQ(items().first(), Item{other.disconnect.arg(firstShown)});
    EXPECT_EQ(tray()->toolTip(), QStringLiteral("Kelmo VPN — ") + other.connected + QStringLiteral("\nFirst & best — Germany"));
    switchLanguage(QString::fromLatin1(language.code));

    // Pressing the connected key in the list keeps it; pressing the other one switches to it.
    press(view().keysMenu(), firstShown);
    settle();
    EXPECT_EQ(connectionProvider->state(), State::connect);
    EXPECT_EQ(keyItems().first(), (Item{firstShown, true, true}));
    press(view().keysMenu(), QStringLiteral("Second"));
    ASSERT_TRUE(waitForState(State::reconnecting, 5000));
    KeyCardNew *secondCard = cardOf(second);
    ASSERT_TRUE(waitConnected(secondCard));
    EXPECT_FALSE(firstCard->isConnectedCard());
    EXPECT_EQ(items().first(), Item{language.disconnect.arg(QStringLiteral("Second"))});
    EXPECT_EQ(keyItems(), (QList<Item>{{firstShown}, {QStringLiteral("Second"), true, true}}));

    // Disconnecting from the menu; the key stays the one the menu offers.
    press(menu(), language.disconnect.arg(QStringLiteral("Second")));
    ASSERT_TRUE(waitForState(State::disconnecting, 5000));
    ASSERT_TRUE(waitForState(State::disconnect));
    EXPECT_EQ(items().first(), Item{language.connect.arg(QStringLiteral("Second"))});
    EXPECT_EQ(view().iconPath(), TrayView::kDisconnectedIcon);
    EXPECT_TRUE(notices.isEmpty());  // the user's own doing

    // "Open Kelmo VPN" brings the window back from the tray.
    hideWindow();
    press(menu(), language.open);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !startup->app().isWindowHidden(); }, 2000));
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, TrayMenuTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.code); });

TEST_F(TrayTest, AForeignSubscriptionAsksInTheWindowBeforeTheTrayConnects) {
  const QString path = QStringLiteral("/foreign");
  serveSubscription(path, {vlessLink(QStringLiteral("Germany 1"))});
  const VpnKeyPtr key = subscriptionKey(QStringLiteral("Foreign"), path, {vlessLink(QStringLiteral("Germany 1"))}, true);
  startWithTray(QStringLiteral("English"));
  vpnKeysProvider->addKey(key);
  ASSERT_EQ(cards().size(), 1);
  hideWindow();

  press(menu(), QStringLiteral("Connect: Foreign"));
  AlienKeyDialog *dialog = waitForDialog<AlienKeyDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(startup->app().isWindowHidden());  // the question is asked where it can be seen
  EXPECT_EQ(connectionProvider->state(), State::disconnect);
  click(buttonNamed(dialog, QStringLiteral("Risk losing your data")));
  ASSERT_TRUE(waitConnected(cardOf(key)));
}

TEST_F(TrayTest, TheIconShowsTheStateInThreeVariantsOfTheProgramsIcon) {
  const QList<QString> paths{TrayView::kDisconnectedIcon, TrayView::kConnectingIcon, TrayView::kConnectedIcon};
  const QImage programIcon = QImage(QStringLiteral(":/assets/app_icon.ico")).convertToFormat(QImage::Format_ARGB32);
  QImage sheet(3 * 64, 64, QImage::Format_ARGB32);
  sheet.fill(Qt::transparent);
  QPainter painter(&sheet);
  QList<QImage> images;
  for (int i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i].toStdString());
    const QImage image = QImage(paths[i]).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(64, 64));
    // The program's icon, each pixel doubled, where the state's light does not cover it.
    EXPECT_EQ(image.pixel(10, 10), programIcon.pixel(5, 5));
    EXPECT_EQ(image.pixel(32, 20), programIcon.pixel(16, 10));
    for (const QImage &earlier : images) EXPECT_NE(image, earlier);
    images << image;
    painter.drawImage(i * 64, 0, image);
  }
  painter.end();
  savePng(sheet, QStringLiteral("tray_icons"));

  startWithTray(QStringLiteral("English"));
  EXPECT_EQ(view().iconPath(), TrayView::kDisconnectedIcon);
  EXPECT_EQ(tray()->icon().pixmap(64).toImage().convertToFormat(QImage::Format_ARGB32), images[0]);
  const VpnKeyPtr key = pastedKey(QStringLiteral("Mine"), {vlessLink(QStringLiteral("Germany 1"))});
  vpnKeysProvider->addKey(key);
  ASSERT_EQ(cards().size(), 1);
  connectionProvider->connect(key);
  ASSERT_TRUE(waitForState(State::connecting, 5000));
  settle();
  EXPECT_EQ(tray()->icon().pixmap(64).toImage().convertToFormat(QImage::Format_ARGB32), images[1]);
  ASSERT_TRUE(waitConnected(cardOf(key)));
  settle();
  EXPECT_EQ(tray()->icon().pixmap(64).toImage().convertToFormat(QImage::Format_ARGB32), images[2]);
}

TEST_F(TrayTest, AConnectionThatEndsUnseenMakesOneNoticeAndTheUsersOwnDisconnectNone) {
  startWithTray(QStringLiteral("English"));
  const VpnKeyPtr key = pastedKey(QStringLiteral("Mine"), {vlessLink(QStringLiteral("Germany 1"))});
  vpnKeysProvider->addKey(key);
  KeyCardNew *card = cardOf(key);
  ASSERT_TRUE(card);

  // The user disconnects from the tray while the window is hidden: nothing to tell.
  press(menu(), QStringLiteral("Connect: Mine"));
  ASSERT_TRUE(waitConnected(card));
  hideWindow();
  press(menu(), QStringLiteral("Disconnect: Mine"));
  ASSERT_TRUE(waitForState(State::disconnecting, 5000));
  ASSERT_TRUE(waitForState(State::disconnect));
  settle();
  EXPECT_TRUE(notices.isEmpty());

  // The core dies while the window is hidden: one notice, with the text the card shows.
  const QString fatal = QStringLiteral("Failed to start: FATAL the fake core gives up");
  xray.writeScenario({{"print", {{{"stream", "stderr"}, {"text", fatal.toStdString()}, {"afterMs", 1500}}}}});
  // (On a slow machine it may die before the connection is up: that ends it unasked all the same.)
  press(menu(), QStringLiteral("Connect: Mine"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 10000));
  ASSERT_TRUE(waitForState(State::disconnect));
  settle();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0][0], QStringLiteral("Kelmo VPN"));
  EXPECT_TRUE(notices[0][1].startsWith(QStringLiteral("Xray error: ") + fatal)) << notices[0][1].toStdString();
  // The window shows the same text when it comes back.
  press(menu(), QStringLiteral("Open Kelmo VPN"));
  ErrorDialog *error = waitForDialog<ErrorDialog>();
  ASSERT_TRUE(error);
  save("tray_core_failure_back_in_the_window");

  // While the window is in sight, the card alone tells.
  click(buttonNamed(error, QStringLiteral("OK")));
  connectionProvider->connect(key);
  ASSERT_TRUE(waitForDialog<ErrorDialog>(10000));
  ASSERT_TRUE(waitForState(State::disconnect));
  settle();
  EXPECT_EQ(notices.size(), 1);
}
