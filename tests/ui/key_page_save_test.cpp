/*
 * Tests of saving and deleting keys in the editor. Pasted links and Base64 bodies always raise the
 * alien-key question, a service subscription saves at once while a foreign one asks first, an
 * edited key keeps its id and its place in the list and in the stored JSON, a rename made during a
 * running refresh survives it, and a connected key asks to disconnect before a save or a delete.
 * Each test serves subscriptions, adds keys, calls startEditing, then drives the editor through
 * saveNew and answers each dialog with answer.
 */
#include "ui/key_page_harness.h"

using namespace harness;
using namespace std::chrono_literals;

namespace {

enum class Answer { goOn, buyKey, beside, none };

class KeyPageSaveTest : public KeyPageTest {
 protected:
  void SetUp() override {
    KeyPageTest::SetUp();
    // The "Buy a key" answer opens this address; the first test checks that it is the last URL
    // opened.
    settings.defaultLinks[QStringLiteral("buy_link")] = QStringLiteral("https://kelmo.example/buy");
  }
  // Answers the open dialog by pressing the button named `button`, or beside it.
  void answer(FormDialog *dialog, const QString &button) {
    ASSERT_TRUE(dialog);
    if (button.isEmpty()) {
      // A point near the top-left corner of the top layer is taken as a click beside the dialog,
      // the "none" answer in the cases below.
      QTest::mouseClick(overlays().topLayer(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    } else {
      click(buttonNamed(dialog, button));
    }
    // The connection veil may come at once after "disconnect"; no question stays open.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // The check looks for a FormDialog in any layer rather than for no layers at all, since
          // after "disconnect" a connection veil may stay as a layer with no question in it.
          const auto layers = overlays().layers();
          // The `template` keyword is needed because `layer` has a dependent type inside the
          // generic lambda.
          return std::none_of(layers.begin(), layers.end(), [](auto *layer) { return layer->template findChild<FormDialog *>(); });
        },
        5000));
  }
  // A new key from `text`, checked, with `title`, then save pressed.
  KeyPageNew *saveNew(const QString &text, const QString &title = QStringLiteral("Work")) {
    // Returns nullptr when the editor did not open, so the caller's ASSERT_TRUE ends the case;
    // EXPECT is used inside because gtest's ASSERT macros only compile in functions returning
    // void.
    KeyPageNew *page = openNew();
    if (!page) return nullptr;
    pasteIntoKeyField(page, text);
    EXPECT_TRUE(checked(page));
    EXPECT_TRUE(page->isKeyValid());
    retype(page->titleField(), title);
    click(page->saveButton());
    return page;
  }
};

}  // namespace

TEST_F(KeyPageSaveTest, PastedLinksAlwaysAskTheBase64QuestionAndOnlyContinueSaves) {
  // Links on the service's own domain are asked about too: pasted links are nobody's word.
  const QString own = vlessLink(QStringLiteral("Germany 1"), QStringLiteral("www.kelmo.example"),
                                QStringLiteral("vpn.kelmo.example"));
  const QString foreign = vlessLink(QStringLiteral("Finland 1"));
  // Two links joined by a newline, then encoded to Base64, stand for a key pasted as one Base64
  // body rather than as links.
  const QString body = (own + QLatin1Char('\n') + foreign).toUtf8().toBase64();
  startEditing();

  struct Case {
    const char *name;
    QString text;
    QString button;  // empty: beside the dialog
    bool saved;
  };
  const QList<Case> cases{
      {"service link, continue", own, QStringLiteral("Continue"), true},
      {"other link, continue", foreign, QStringLiteral("Continue"), true},
      {"Base64 body, continue", body, QStringLiteral("Continue"), true},
      {"buy a key instead", foreign, QStringLiteral("Buy a key"), false},
      {"beside the dialog", foreign, QString(), false},
  };
  // Counts the saves so far, so after each saving case the key list must be exactly this long; the
  // first saving case also takes the screenshot.
  int stored = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int opened = int(openedUrls.size());
    KeyPageNew *page = saveNew(c.text, QStringLiteral(" Pasted "));
    ASSERT_TRUE(page);
    auto *dialog = waitForDialog<AlienKeyDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textOf(dialog), text("base64KeyDescr"));
    EXPECT_TRUE(buttonNamed(dialog, QStringLiteral("Buy a key")));
    if (c.saved && stored == 0) save("key_editor_base64_question");
    answer(dialog, c.button);
    if (c.saved) {
      ++stored;
      ASSERT_TRUE(editorClosed());
      ASSERT_EQ(vpnKeysProvider->vpnKeys().size(), stored);
      const VpnKeyPtr key = vpnKeysProvider->vpnKeys().last();
      // The title exactly as typed, blanks and all.
      EXPECT_EQ(key->title, QStringLiteral(" Pasted "));
      // A key saved from pasted links or a Base64 body carries no subscription link.
      EXPECT_FALSE(key->subscriptionLink);
    } else {
      EXPECT_EQ(window->topPage(), page);
      EXPECT_EQ(vpnKeysProvider->vpnKeys().size(), stored);
      // Pressing "Buy a key" opens one URL; a click beside the dialog opens none.
      EXPECT_EQ(int(openedUrls.size()) - opened, c.button.isEmpty() ? 0 : 1);
      click(page->closeButton());
      ASSERT_TRUE(editorClosed());
    }
  }
  EXPECT_EQ(openedUrls.last(), QUrl(QStringLiteral("https://kelmo.example/buy")));
}

TEST_F(KeyPageSaveTest, AServiceSubscriptionSavesAtOnceAndAForeignOneAsksFirst) {
  serveSubscription(QStringLiteral("/own"), {vlessLink(QStringLiteral("Germany 1"))});
  serveSubscription(QStringLiteral("/foreign"), {vlessLink(QStringLiteral("Finland 1"))});
  serveSubscription(QStringLiteral("/foreign2"), {vlessLink(QStringLiteral("Sweden 1"))});
  startEditing();

  struct Case {
    const char *name;
    QString link;
    // std::nullopt means the save must go through without any question.
    std::optional<QString> button;  // none: no question
    bool saved;
  };
  const QList<Case> cases{
      {"service link", subscriptionLink(QStringLiteral("/own")), std::nullopt, true},
      {"foreign link, buy a key", subscriptionLink(QStringLiteral("/foreign"), true), QStringLiteral("Buy a key"), false},
      {"foreign link, take the risk", subscriptionLink(QStringLiteral("/foreign2"), true),
       QStringLiteral("Risk losing your data"), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = vpnKeysProvider->vpnKeys().size();
    KeyPageNew *page = saveNew(c.link);
    ASSERT_TRUE(page);
    if (c.button) {
      auto *dialog = waitForDialog<AlienKeyDialog>();
      ASSERT_TRUE(dialog);
      EXPECT_EQ(textOf(dialog), text("alienKeyDescr"));
      answer(dialog, *c.button);
    }
    if (c.saved) {
      ASSERT_TRUE(editorClosed());
      EXPECT_TRUE(overlays().layers().isEmpty());
      // The new key is appended at the end of the list, so last() is the one just saved.
      ASSERT_EQ(vpnKeysProvider->vpnKeys().size(), before + 1);
      EXPECT_EQ(vpnKeysProvider->vpnKeys().last()->subscriptionLink, c.link);
      EXPECT_EQ(vpnKeysProvider->vpnKeys().last()->title, QStringLiteral("Work"));
    } else {
      EXPECT_EQ(window->topPage(), page);
      EXPECT_EQ(vpnKeysProvider->vpnKeys().size(), before);
      click(page->closeButton());
      ASSERT_TRUE(editorClosed());
    }
  }
  // The new keys stand in the list as cards.
  EXPECT_EQ(cards().size(), 2);
}

TEST_F(KeyPageSaveTest, AnEditedKeyKeepsItsIdAndPlaceAndADuplicateIsNotAdded) {
  serveSubscription(QStringLiteral("/middle"), {vlessLink(QStringLiteral("Norway 1")), vlessLink(QStringLiteral("Norway 2"))});
  serveSubscription(QStringLiteral("/last"), {vlessLink(QStringLiteral("Sweden 1"))});
  const VpnKeyPtr first = pastedKey(QStringLiteral("First"), {vlessLink(QStringLiteral("Germany 1"))});
  const VpnKeyPtr middle = pastedKey(QStringLiteral("Middle"), {vlessLink(QStringLiteral("Finland 1"))});
  const VpnKeyPtr last = subscriptionKey(QStringLiteral("Last"), QStringLiteral("/last"), {vlessLink(QStringLiteral("Sweden 1"))});
  startEditing();
  for (const VpnKeyPtr &key : {first, middle, last}) vpnKeysProvider->addKey(key);
  // The ids in list order, compared after both the edit and the duplicate save to show that
  // neither moved nor added a key.
  const QList<QString> before = ids();

  // The middle key becomes a subscription under a new name.
  KeyPageNew *page = openStored(middle);
  ASSERT_TRUE(page);
  ASSERT_TRUE(checked(page));
  // Pasting a subscription link over the stored pasted links turns the key into a subscription
  // while the editor keeps its id.
  pasteIntoKeyField(page, subscriptionLink(QStringLiteral("/middle")));
  ASSERT_TRUE(checked(page));
  ASSERT_TRUE(page->isKeyValid());
  EXPECT_EQ(page->validatedKey()->id, middle->id);
  retype(page->titleField(), QStringLiteral("Renamed"));
  click(page->saveButton());
  ASSERT_TRUE(editorClosed());
  EXPECT_EQ(ids(), before);
  const VpnKeyPtr changed = vpnKeysProvider->vpnKeys().at(1);
  EXPECT_EQ(changed->title, QStringLiteral("Renamed"));
  EXPECT_EQ(changed->subscriptionLink, subscriptionLink(QStringLiteral("/middle")));
  // Both entries served at "/middle" replace the single pasted link.
  EXPECT_EQ(changed->vlessStatics.size(), 2);
  ASSERT_TRUE(cardOf(changed));
  EXPECT_EQ(cardOf(changed)->vpnKey(), changed);
  // What the store keeps is what was saved.
  const auto storedText = [&] { return preferences->getString("vpn-keys-new").value_or(QString()); };
  // The store can be written after the editor closes, so this polls until the new title appears.
  ASSERT_TRUE(QTest::qWaitFor([&] { return storedText().contains(QStringLiteral("Renamed")); }, 5000));
  const Json stored = Json::parse(storedText().toStdString());
  // Three keys in list order, so index 1 is the edited middle key with its old id.
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored.at(1).at("title"), "Renamed");
  EXPECT_EQ(stored.at(1).at("id"), middle->id.toStdString());

  // A new key with a link that is stored already: the editor closes and nothing is added.
  KeyPageNew *duplicate = saveNew(*last->subscriptionLink, QStringLiteral("Again"));
  ASSERT_TRUE(duplicate);
  ASSERT_TRUE(editorClosed());
  EXPECT_TRUE(overlays().layers().isEmpty());
  EXPECT_EQ(ids(), before);
  EXPECT_EQ(vpnKeysProvider->vpnKeys().at(2)->title, QStringLiteral("Last"));
}

TEST_F(KeyPageSaveTest, ATitleSavedDuringARefreshOnDemandStands) {
  const QString path = QStringLiteral("/mine");
  const VpnKeyPtr key = subscriptionKey(QStringLiteral("Mine"), path, {vlessLink(QStringLiteral("Germany 1"))});
  serveSubscription(path, {vlessLink(QStringLiteral("Germany 1"))});
  startEditing();
  vpnKeysProvider->addKey(key);
  KeyCardNew *card = cardOf(key);
  ASSERT_TRUE(card);

  // The refresh fetches two entries, slowly; meanwhile the user renames the key in the editor.
  serveSubscription(path, {vlessLink(QStringLiteral("Germany 1")), vlessLink(QStringLiteral("Finland 2"))}, 2s);
  const int before = peer.count(path);
  click(cardButton(card, QStringLiteral("Refresh subscription")));
  // Waiting for the request to reach the server makes sure the refresh is under way before the key
  // is edited.
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.count(path) == before + 1; }, 5000));
  ASSERT_TRUE(card->isUpdating());
  KeyPageNew *page = openStored(key);
  ASSERT_TRUE(page);
  ASSERT_TRUE(checked(page));
  retype(page->titleField(), QStringLiteral("Renamed"));
  click(page->saveButton());
  ASSERT_TRUE(editorClosed());
  ASSERT_EQ(vpnKeysProvider->vpnKeys().first()->title, QStringLiteral("Renamed"));

  // The refresh ends after the save: its entries go to the key as saved.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !cardOf(key)->isUpdating(); }, 10000));
  EXPECT_TRUE(noDialog());
  const VpnKeyPtr now = vpnKeysProvider->vpnKeys().first();
  EXPECT_EQ(now->title, QStringLiteral("Renamed"));
  // Two entries, applied to the renamed key rather than to the copy the refresh started from.
  EXPECT_EQ(now->vlessStatics.size(), 2);
  EXPECT_TRUE(staticTexts(cardOf(key)).contains(QStringLiteral("Renamed")));
  const auto storedText = [&] { return preferences->getString("vpn-keys-new").value_or(QString()); };
  // Polls until the refresh's new entry has been written too, so the parsed store holds both the
  // title and the entries.
  ASSERT_TRUE(QTest::qWaitFor([&] { return storedText().contains(QStringLiteral("Finland 2")); }, 5000));
  const Json stored = Json::parse(storedText().toStdString());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.at(0).at("title"), "Renamed");
  EXPECT_EQ(stored.at(0).at("vlessStatics").size(), 2u);
  save("key_renamed_during_refresh");
}

TEST_F(KeyPageSaveTest, TheConnectedKeyAsksBeforeItIsSavedOrDeleted) {
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1"))});
  const VpnKeyPtr other = pastedKey(QStringLiteral("Other"), {vlessLink(QStringLiteral("Finland 1"))});
  startEditing();
  vpnKeysProvider->addKey(key);
  vpnKeysProvider->addKey(other);
  connectionProvider->connect(key);
  // The key must be connected before the editor opens for the connected-key question to appear.
  ASSERT_TRUE(waitForState(State::connect));

  KeyPageNew *page = openStored(key);
  ASSERT_TRUE(page);
  ASSERT_TRUE(checked(page));
  retype(page->titleField(), QStringLiteral("Renamed"));

  // "Do not disconnect", or a click beside the dialog, leaves everything as it was.
  struct Step {
    const char *name;
    MyButton *button;
    QString answer;
  };
  // Each refusal must leave the key connected, first in the list and with its old title.
  for (const Step &step : QList<Step>{{"save, do not disconnect", page->saveButton(), text("notDisconnect")},
                                      {"delete, do not disconnect", page->deleteButton(), text("notDisconnect")},
                                      {"delete, beside", page->deleteButton(), QString()}}) {
    SCOPED_TRACE(step.name);
    click(step.button);
    auto *dialog = waitForDialog<ChangeConnectedKeyDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textOf(dialog), text("changeConnectedKeyDescr"));
    if (QString(step.name) == QStringLiteral("save, do not disconnect")) save("key_editor_connected_key");
    answer(dialog, step.answer);
    EXPECT_EQ(window->topPage(), page);
    EXPECT_EQ(connectionProvider->state(), State::connect);
    EXPECT_EQ(vpnKeysProvider->vpnKeys().first(), key);
    // The key object itself keeps "Home", so the retyped title was never applied.
    EXPECT_EQ(key->title, QStringLiteral("Home"));
  }

  // "Disconnect" lets the save go on to its next question, and the key is saved.
  click(page->saveButton());
  answer(waitForDialog<ChangeConnectedKeyDialog>(), text("disconnect"));
  // After "disconnect" a pasted key still faces the alien-key question; "Continue" finishes the
  // save.
  answer(waitForDialog<AlienKeyDialog>(), QStringLiteral("Continue"));
  ASSERT_TRUE(editorClosed());
  ASSERT_TRUE(waitForState(State::disconnect));
  // Saving a stored key keeps its id.
  EXPECT_EQ(vpnKeysProvider->vpnKeys().first()->id, key->id);
  EXPECT_EQ(vpnKeysProvider->vpnKeys().first()->title, QStringLiteral("Renamed"));

  // Deleting: "Disconnect", then the delete question; "No, save it" keeps the key.
  const VpnKeyPtr renamed = vpnKeysProvider->vpnKeys().first();
  // The renamed key is connected again so that the delete path also starts with the connected-key
  // question.
  connectionProvider->connect(renamed);
  ASSERT_TRUE(waitForState(State::connect));
  page = openStored(renamed);
  ASSERT_TRUE(page);
  click(page->deleteButton());
  answer(waitForDialog<ChangeConnectedKeyDialog>(), text("disconnect"));
  auto *question = waitForDialog<DeleteKeyDialog>();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->title(), text("deleteKey?"));
  // The delete question sits over a black barrier at 0.75 opacity.
  EXPECT_EQ(overlays().topLayer()->barrier().color, QColor(Qt::black));
  EXPECT_EQ(overlays().topLayer()->barrier().opacity, 0.75);
  save("key_editor_delete_question");
  answer(question, text("noDelete"));
  // "No, save it" keeps the key, but the disconnect already asked for still takes place.
  ASSERT_TRUE(waitForState(State::disconnect));
  EXPECT_EQ(window->topPage(), page);
  EXPECT_EQ(vpnKeysProvider->vpnKeys().size(), 2);

  // Disconnected now: the delete question comes straight away, and "Yes, delete" deletes.
  click(page->deleteButton());
  answer(waitForDialog<DeleteKeyDialog>(), text("yesDelete"));
  ASSERT_TRUE(editorClosed());
  ASSERT_EQ(vpnKeysProvider->vpnKeys().size(), 1);
  // Only the other key is left, and the list shows just its card.
  EXPECT_EQ(vpnKeysProvider->vpnKeys().first(), other);
  EXPECT_EQ(cards().size(), 1);
}
