#include "ui/key_page_harness.h"

#include "ui/kit/picture.h"
#include "ui/screens/key_editor/key_length_limit.h"
#include "ui/screens/key_editor/title_limit.h"
#include "ui/screens/qr/qr_adding_key_screen.h"
#include "ui/screens/vpn_tab/without_keys_widget.h"

using namespace harness;

namespace {

// Whether `widget` shows a pixel of `color` (its children included).
bool shows(QWidget *widget, const QColor &color) {
  const QImage image = widget->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == color) return true;
  return false;
}

// Whether the dotted focus frame's first dash lies `inset` units inside the edges of `widget`.
bool framedAt(QWidget *widget, int inset) {
  const QImage image = widget->grab().toImage();
  return image.pixelColor(inset, inset) == QColor(Qt::black) && image.pixelColor(inset + 1, inset) == QColor(Qt::black);
}

}  // namespace

TEST_F(KeyPageTest, NewAndStoredKeysOpenWithTheirOwnControlsFromEveryEntry) {
  serveSubscription(QStringLiteral("/home"), {vlessLink(QStringLiteral("Germany 1"))});
  const VpnKeyPtr subscription =
      subscriptionKey(QStringLiteral("Home"), QStringLiteral("/home"), {vlessLink(QStringLiteral("Germany 1"))});
  // A name longer than the field takes from the keyboard (one given by a QR hand-over) stays whole.
  const QString longName = QStringLiteral("Pasted ") + QString(300, QLatin1Char('x'));
  const VpnKeyPtr pasted = pastedKey(longName, {vlessLink(QStringLiteral("Finland 1")), vlessLink(QStringLiteral("Sweden 2"))});
  startEditing();

  // Without keys, the panel's enter-key button opens the editor for a new key.
  WithoutKeysWidget *panel = vpnTab()->withoutKeysWidget();
  ASSERT_TRUE(panel);
  click(buttonNamed(panel, text("enterKey")));
  KeyPageNew *fresh = editor();
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->vpnKey());
  EXPECT_EQ(window->pageCount(), 2);
  EXPECT_EQ(fresh->geometry(), QRect(QPoint(0, 0), window->pageRect().size()));
  // The title takes up to 256 characters from the keyboard.
  retype(fresh->titleField(), QString(300, QLatin1Char('a')));
  EXPECT_EQ(fresh->titleField()->text(), QString(256, QLatin1Char('a')));
  click(fresh->closeButton());
  ASSERT_TRUE(editorClosed());

  vpnKeysProvider->addKey(subscription);
  vpnKeysProvider->addKey(pasted);
  struct Case {
    const char *name;
    std::function<KeyPageNew *()> open;
    QString title, key;
    bool isNew;
  };
  const QList<Case> cases{
      {"new, from the header", [&] { return openNew(); }, QStringLiteral("My VPN key"), QString(), true},
      {"stored subscription", [&] { return openStored(subscription); }, QStringLiteral("Home"),
       *subscription->subscriptionLink, false},
      {"stored pasted links", [&] { return openStored(pasted); }, longName,
       pasted->collectVlessStaticsToBase64(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int downloads = peer.count(QStringLiteral("/home"));
    KeyPageNew *page = c.open();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleField()->text(), c.title);
    EXPECT_EQ(page->keyField()->text(), c.key);
    EXPECT_EQ(page->titleLimit()->limit(), std::max<int>(256, int(c.title.size())));
    EXPECT_EQ(page->keyLimit()->limit(), std::max<int>(KeyPageNew::kKeyMaxLength, int(c.key.size())));
    // Nothing of the page has the focus, though the pointer stands where its close button now is:
    // the opener had it, and no dotted frame comes with the page.
    settle();
    EXPECT_FALSE(QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()))
        << QApplication::focusWidget()->metaObject()->className();
    EXPECT_EQ(bool(buttonNamed(page, QStringLiteral("QR code"))), c.isNew);
    EXPECT_EQ(bool(buttonNamed(page, QStringLiteral("delete"))), !c.isNew);
    EXPECT_TRUE(buttonNamed(page, QStringLiteral("save")));
    EXPECT_TRUE(buttonNamed(page, QStringLiteral("Close")));
    EXPECT_EQ(bool(buttonNamed(page, QStringLiteral("paste"))), c.isNew);
    EXPECT_EQ(page->titleFrame()->hint(), QStringLiteral("key title"));
    EXPECT_EQ(page->keyFrame()->hint(), QStringLiteral("key"));
    EXPECT_EQ(page->titleFrame()->hintColor(), QColor(0x7E, 0x7E, 0x7E));
    const QStringList labels = staticTexts(page);
    EXPECT_TRUE(labels.contains(QStringLiteral("Enter a key name (any one):")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Paste access key in this field:")));
    // The picture sits in the bottom-right corner, behind the rest, and takes no clicks.
    EXPECT_EQ(page->decoration()->geometry().bottomRight(), page->rect().bottomRight());
    EXPECT_TRUE(page->decoration()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(page->children().indexOf(page->decoration()), 0);
    if (c.isNew) {
      EXPECT_EQ(page->validKeyColor(), QColor(Qt::transparent));
      EXPECT_FALSE(page->isValidating());
    } else {
      // A stored key is checked at once: a subscription is downloaded again, pasted links are not.
      ASSERT_TRUE(checked(page));
      EXPECT_TRUE(page->isKeyValid());
      EXPECT_EQ(page->validatedKey()->id, page->vpnKey()->id);
      EXPECT_EQ(page->validKeyColor(), QColor(0x00, 0xBC, 0x4B));
      EXPECT_TRUE(shows(page->statusIcon(), QColor(0x00, 0xBC, 0x4B)));
      EXPECT_EQ(peer.count(QStringLiteral("/home")) - downloads, page->vpnKey()->subscriptionLink ? 1 : 0);
    }
    click(page->closeButton());
    ASSERT_TRUE(editorClosed());
    EXPECT_EQ(window->pageCount(), 1);
  }
  // Closing saved nothing.
  EXPECT_EQ(vpnKeysProvider->vpnKeys().size(), 2);
  EXPECT_EQ(vpnKeysProvider->vpnKeys().at(0)->title, QStringLiteral("Home"));
}

TEST_F(KeyPageTest, TheEditorInBothLanguages) {
  serveSubscription(QStringLiteral("/home"), {vlessLink(QStringLiteral("Germany 1"))});
  const VpnKeyPtr stored =
      subscriptionKey(QStringLiteral("Home"), QStringLiteral("/home"), {vlessLink(QStringLiteral("Germany 1"))});
  startEditing();
  vpnKeysProvider->addKey(stored);
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Russian");
    appState->changeLocale(appState->localeCustom().locales().at(english ? 1 : 0));
    settle();
    const QString code = text("langCode");

    KeyPageNew *fresh = openNew();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->titleField()->text(), english ? QStringLiteral("My VPN key") : QStringLiteral("Мой VPN ключ"));
    EXPECT_TRUE(staticTexts(fresh).contains(text("enterKeyName")));
    EXPECT_TRUE(staticTexts(fresh).contains(text("pasteKey")));
    EXPECT_EQ(fresh->titleFrame()->hint(), text("keyTitle"));
    EXPECT_TRUE(buttonNamed(fresh, text("save")));
    // The paste button reads "paste" in every language.
    EXPECT_TRUE(buttonNamed(fresh, QStringLiteral("paste")));
    save(qPrintable(QStringLiteral("key_editor_new_") + code));
    click(fresh->closeButton());
    ASSERT_TRUE(editorClosed());

    KeyPageNew *edit = openStored(stored);
    ASSERT_TRUE(edit);
    ASSERT_TRUE(checked(edit));
    EXPECT_TRUE(buttonNamed(edit, text("delete")));
    save(qPrintable(QStringLiteral("key_editor_edit_") + code));
    click(edit->closeButton());
    ASSERT_TRUE(editorClosed());
  }
}

TEST_F(KeyPageTest, ThePasteButtonTakesTheClipboardAndCutsTheLinkOutOfTheWords) {
  serveSubscription(QStringLiteral("/mine"), {vlessLink(QStringLiteral("Germany 1"))});
  const QString link = subscriptionLink(QStringLiteral("/mine"));
  startEditing();

  struct Case {
    const char *name;
    QString clipboard;
    bool byButton;  // else Ctrl+V in the field
    QString field;
    bool valid;
  };
  const QList<Case> cases{
      {"empty clipboard", QString(), true, QString(), false},
      {"words around a link, by the button", QStringLiteral("my key: ") + link + QStringLiteral(" thanks\nbye"), true,
       link, true},
      {"words around a link, typed in", QStringLiteral("take\t") + link + QStringLiteral("\tnow"), false, link, true},
      {"a word alone", QStringLiteral("hello"), true, QStringLiteral("hello"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KeyPageNew *page = openNew();
    ASSERT_TRUE(page);
    if (c.clipboard.isEmpty()) QGuiApplication::clipboard()->clear();
    if (c.byButton) {
      if (!c.clipboard.isEmpty()) QGuiApplication::clipboard()->setText(c.clipboard);
      click(page->pasteButton());
    } else {
      pasteIntoKeyField(page, c.clipboard);
    }
    EXPECT_EQ(page->keyField()->text(), c.field);
    ASSERT_TRUE(checked(page));
    EXPECT_EQ(page->isKeyValid(), c.valid);
    const QColor expected = c.field.isEmpty() ? QColor(Qt::transparent)
                            : c.valid         ? QColor(0x00, 0xBC, 0x4B)
                                              : QColor(0xFF, 0x00, 0x00);
    EXPECT_EQ(page->validKeyColor(), expected);
    EXPECT_EQ(page->statusIcon()->color(), expected);
    if (expected.alpha()) {
      EXPECT_TRUE(shows(page->statusIcon(), expected));
    }
    // The paste button stands beside the field only while the field is empty.
    EXPECT_EQ(page->pasteButton()->isVisible(), c.field.isEmpty());
    if (c.valid) {
      EXPECT_EQ(page->validatedKey()->subscriptionLink, link);
    }
    if (c.byButton && c.valid) save("key_editor_pasted_link");
    click(page->closeButton());
    ASSERT_TRUE(editorClosed());
  }
  EXPECT_EQ(peer.count(QStringLiteral("/mine")), 2);
}

TEST_F(KeyPageTest, HintsAskForTheTitleAndComeBackWithTheFocusOrTyping) {
  startEditing();
  KeyPageNew *page = openNew();
  ASSERT_TRUE(page);
  pasteIntoKeyField(page, vlessLink(QStringLiteral("Germany 1")));
  ASSERT_TRUE(checked(page));
  ASSERT_TRUE(page->isKeyValid());

  // An empty title: "*required" in red, and nothing else happens.
  retype(page->titleField(), QString());
  click(page->saveButton());
  EXPECT_EQ(page->titleFrame()->hint(), QStringLiteral("*required"));
  EXPECT_EQ(page->titleFrame()->hintColor(), QColor(0xFF, 0x00, 0x00));
  EXPECT_EQ(page->keyFrame()->hint(), QStringLiteral("key"));
  settle();
  EXPECT_TRUE(overlays().layers().isEmpty());
  EXPECT_TRUE(vpnKeysProvider->vpnKeys().isEmpty());
  EXPECT_EQ(window->topPage(), page);
  save("key_editor_title_required");

  // Focus in the field brings the usual hint back.
  page->saveButton()->setFocus();
  click(page->titleField());
  EXPECT_EQ(page->titleFrame()->hint(), QStringLiteral("key title"));
  EXPECT_EQ(page->titleFrame()->hintColor(), QColor(0x7E, 0x7E, 0x7E));

  // So does typing into the field while it keeps the focus (assistive technology pressed save,
  // which leaves the focus where it was); blanks only are a title.
  retype(page->titleField(), QString());
  page->saveButton()->activate();
  ASSERT_EQ(page->titleFrame()->hint(), QStringLiteral("*required"));
  ASSERT_TRUE(page->titleField()->hasFocus());
  QTest::keyClicks(page->titleField(), QStringLiteral("  "));
  EXPECT_EQ(page->titleFrame()->hint(), QStringLiteral("key title"));
  EXPECT_EQ(page->titleFrame()->hintColor(), QColor(0x7E, 0x7E, 0x7E));
  click(page->saveButton());
  ASSERT_TRUE(waitForDialog<AlienKeyDialog>());
}

TEST_F(KeyPageTest, FramesHandTheFocusToTheirFieldsAndBack) {
  startEditing();
  KeyPageNew *page = openNew();
  ASSERT_TRUE(page);
  window->activateWindow();
  page->qrButton()->setFocus();

  // Tab goes as the controls stand: the QR button, the close button, the title's frame. Enter on
  // the frame moves into the field a moment later.
  ui_test::typeKey(window.get(), Qt::Key_Tab);
  ASSERT_TRUE(page->closeButton()->hasFocus());
  ui_test::typeKey(window.get(), Qt::Key_Tab);
  ASSERT_TRUE(page->titleFrame()->frameHasFocus());
  EXPECT_TRUE(framedAt(page->titleFrame(), int(page->titleFrame()->look().frameSpacing / 2)));
  ui_test::typeKey(window.get(), Qt::Key_Return);
  EXPECT_TRUE(page->titleFrame()->frameHasFocus());
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->titleFrame()->fieldHasFocus(); }, 2000));
  EXPECT_FALSE(framedAt(page->titleFrame(), int(page->titleFrame()->look().frameSpacing / 2)));
  const FramedField::Look &look = page->titleFrame()->look();
  const int fieldFrame = look.groundInset + int(*look.fieldFrameSpacing / 2);
  EXPECT_TRUE(framedAt(page->titleFrame(), fieldFrame));
  save("key_editor_title_field_focused");

  // Typing goes into the field; its done action (Enter) gives the focus back to the frame.
  QTest::keyClicks(window->focusWidget(), QStringLiteral(" 2"));
  EXPECT_EQ(page->titleField()->text(), QStringLiteral("My VPN key 2"));
  ui_test::typeKey(window.get(), Qt::Key_Return);
  EXPECT_TRUE(page->titleFrame()->frameHasFocus());

  // The key's frame: Select works as Enter does, and the field's focus clears a request.
  ui_test::typeKey(window.get(), Qt::Key_Tab);
  ui_test::typeKey(window.get(), Qt::Key_Tab);
  ASSERT_TRUE(page->keyFrame()->frameHasFocus());
  ui_test::typeKey(window.get(), Qt::Key_Select);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->keyFrame()->fieldHasFocus(); }, 2000));
  QTest::keyClicks(window->focusWidget(), vlessLink(QStringLiteral("Germany 1")));
  ASSERT_TRUE(checked(page));
  EXPECT_TRUE(page->isKeyValid());
  save("key_editor_key_typed");

  // The QR button opens the hand-over screen over the editor.
  click(page->qrButton());
  EXPECT_TRUE(qobject_cast<QrAddingKeyScreen *>(window->topPage()));
}
