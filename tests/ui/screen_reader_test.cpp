// The window through assistive technology alone: every control named in the interface's language,
// the cards and their controls saying which key they are about, the connection's state and health
// told by the status square, and the editor's key status told also while the field is empty.
#include "ui/key_page_harness.h"

#include "ui/kit/spinner.h"

using namespace harness;

namespace {

class ScreenReaderTest : public KeyPageTest {
 protected:
  void SetUp() override {
    KeyPageTest::SetUp();
    preferences->writeLocale(QStringLiteral("Русский"));
  }
  // The one visible interface under `root` with this role and name.
  static QAccessibleInterface *node(QObject *root, QAccessible::Role role, const QString &name) {
    const QList<QAccessibleInterface *> found = ui_test::findAccessible(root, role, name);
    return found.size() == 1 ? found.first() : nullptr;
  }
  static QStringList names(QObject *root, QAccessible::Role role) { return ui_test::accessibleNames(root, role); }
  void english() {
    appState->changeLocale(appState->localeCustom().locales().at(1));
    settle();
  }
};

TEST_F(ScreenReaderTest, PictureOnlyControlsAreNamedInTheInterfaceLanguage) {
  startEditing();
  // The header and the panel without keys.
  for (const char *name : {"Настройки", "Добавить ключ", "QR-код"})
    EXPECT_TRUE(buttonNamed(window.get(), QString::fromUtf8(name))) << name;
  save("screen_reader_no_keys_ru");

  // Every card is a group named by its key, and its controls say which key they act on.
  const VpnKeyPtr home = pastedKey(QStringLiteral("Дом"), {vlessLink(QStringLiteral("Germany 1"))});
  const VpnKeyPtr work = subscriptionKey(QStringLiteral("Работа"), QStringLiteral("/work"), {vlessLink(QStringLiteral("Finland 2"))});
  vpnKeysProvider->addKey(home);
  vpnKeysProvider->addKey(work);
  ASSERT_EQ(cards().size(), 2);
  EXPECT_EQ(names(window.get(), QAccessible::Grouping), (QStringList{QStringLiteral("Дом"), QStringLiteral("Работа")}));
  for (const char *name : {"Локация: Дом", "Настройки ключа: Дом", "подключиться: Дом", "Локация: Работа",
                           "Настройки ключа: Работа", "подключиться: Работа", "Обновить подписку: Работа"})
    EXPECT_TRUE(buttonNamed(window.get(), QString::fromUtf8(name))) << name;
  EXPECT_FALSE(buttonNamed(window.get(), QStringLiteral("Обновить подписку: Дом")));
  EXPECT_EQ(buttonsNamed(window.get(), QStringLiteral("Что такое маскировка")).size(), 2);
  EXPECT_EQ(names(window.get(), QAccessible::Indicator), (QStringList{QStringLiteral("отключен"), QStringLiteral("отключен")}));
  save("screen_reader_cards_ru");

  // The editor of a new key: its pictures named, the key status told while the field is empty, and
  // then as the field is checked, on the sign and on the field itself.
  KeyPageNew *page = openNew();
  ASSERT_TRUE(page);
  for (const char *name : {"QR-код", "Закрыть", "paste"})
    EXPECT_TRUE(buttonNamed(page, QString::fromUtf8(name))) << name;
  EXPECT_TRUE(node(page, QAccessible::EditableText, QStringLiteral("Название ключа")));
  EXPECT_TRUE(node(page, QAccessible::EditableText, QStringLiteral("Ключ доступа")));
  const auto status = [&] { return QAccessible::queryAccessibleInterface(page->statusIcon()); };
  EXPECT_EQ(status()->text(QAccessible::Name), QStringLiteral("Состояние ключа"));
  EXPECT_EQ(status()->text(QAccessible::Description), QStringLiteral("ключ не введён"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(page->keyField())->text(QAccessible::Description),
            QStringLiteral("ключ не введён"));
  save("screen_reader_editor_empty_ru");
  pasteIntoKeyField(page, QStringLiteral("не ключ"));
  ASSERT_TRUE(checked(page));
  EXPECT_EQ(status()->text(QAccessible::Description), QStringLiteral("ключ недействителен"));
  pasteIntoKeyField(page, vlessLink(QStringLiteral("Germany 1")));
  ASSERT_TRUE(checked(page));
  EXPECT_EQ(status()->text(QAccessible::Description), QStringLiteral("ключ действителен"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(page->keyField())->text(QAccessible::Description),
            QStringLiteral("ключ действителен"));
  save("screen_reader_editor_valid_ru");
  click(buttonNamed(page, QStringLiteral("Закрыть")));
  ASSERT_TRUE(editorClosed());

  // The busy spinner of the connection veil.
  click(buttonNamed(window.get(), QStringLiteral("подключиться: Дом")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return root->connectionLayer() != nullptr; }, 5000));
  auto *spinner = root->connectionLayer()->findChild<Spinner *>();
  ASSERT_TRUE(spinner);
  EXPECT_EQ(spinner->accessibleName(), QStringLiteral("Подождите"));
  ASSERT_TRUE(waitConnected(cardOf(home)));
  EXPECT_TRUE(buttonNamed(window.get(), QStringLiteral("отключиться: Дом")));

  // Another language renames everything at once.
  english();
  for (const char *name : {"Settings", "Add key", "Location: Дом", "Key settings: Работа", "disconnect: Дом",
                           "connect: Работа", "Refresh subscription: Работа"})
    EXPECT_TRUE(buttonNamed(window.get(), QString::fromUtf8(name))) << name;
  EXPECT_EQ(buttonsNamed(window.get(), QStringLiteral("What is masking")).size(), 2);
  save("screen_reader_cards_en");
}

TEST_F(ScreenReaderTest, TheStatusSquareTellsTheConnectionsStateAndHealth) {
  preferences->writeLocale(QStringLiteral("English"));
  startEditing();
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1"))});
  vpnKeysProvider->addKey(key);
  KeyCardNew *card = cardOf(key);
  ASSERT_TRUE(card);
  const auto square = [&] {
    const QList<QAccessibleInterface *> found = ui_test::findAccessible(card, QAccessible::Indicator);
    return found.size() == 1 ? found.first()->text(QAccessible::Name) : QString();
  };
  EXPECT_EQ(square(), QStringLiteral("disconnected"));

  click(cardButton(card, QStringLiteral("connect")));
  ASSERT_TRUE(waitConnected(card));
  ASSERT_TRUE(QTest::qWaitFor([&] { return square() == QStringLiteral("connected, the internet is reachable"); }, 5000))
      << square().toStdString();
  save("screen_reader_status_online");

  setInternet(false);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    connectionProvider->healthTick();
    return QTest::qWaitFor([&] { return square() == QStringLiteral("connected, the internet is not reachable"); }, 500);
  }, 10000)) << square().toStdString();
  save("screen_reader_status_offline");

  click(cardButton(card, QStringLiteral("disconnect")));
  ASSERT_TRUE(waitForState(State::disconnect));
  ASSERT_TRUE(QTest::qWaitFor([&] { return square() == QStringLiteral("disconnected"); }, 5000));
}

}  // namespace
