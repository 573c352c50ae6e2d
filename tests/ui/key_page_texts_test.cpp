#include "ui/key_page_harness.h"

#include "ui/dialogs/error_dialog.h"
#include "ui/screens/key_editor/key_length_limit.h"
#include "ui/screens/key_editor/title_limit.h"

#include <QTextBoundaryFinder>

using namespace harness;

namespace {

QString repeated(const QString &piece, int times) { return piece.repeated(times); }

// The text in whole characters as a reader sees them; false when a character was left in half.
bool endsWholeCharacter(const QString &text) {
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
  characters.toEnd();
  return characters.isAtBoundary();
}

class KeyPageTextsTest : public KeyPageTest {
 protected:
  // The user replaces the title's text with the clipboard's (select all, then paste).
  static void pasteIntoTitle(KeyPageNew *page, const QString &text) {
    QGuiApplication::clipboard()->setText(text);
    page->titleField()->setFocus();
    QTest::keyClick(page->titleField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(page->titleField(), Qt::Key_V, Qt::ControlModifier);
  }
  // `count` links of distinct entries, one a line.
  static QString links(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines << vlessLink(QStringLiteral("Germany %1").arg(i));
    return lines.join(QLatin1Char('\n'));
  }
};

}  // namespace

// What the fields keep of what is pasted: a subscription link is cut at any kind of white space, and
// the title keeps 256 characters counted as code points, never half a character.
TEST_F(KeyPageTextsTest, TheFieldsKeepWhatTheyShouldOfAPaste) {
  serveSubscription(QStringLiteral("/mine"), {vlessLink(QStringLiteral("Germany 1"))});
  const QString link = subscriptionLink(QStringLiteral("/mine"));
  startEditing();
  KeyPageNew *page = openNew();
  ASSERT_TRUE(page);

  const struct {
    const char *name;
    QString pasted;
  } keys[] = {
      {"no-break space after the link", link + QStringLiteral("\u00a0thanks")},
      {"narrow no-break space before it", QStringLiteral("key:\u202f") + link},
      {"ideographic space", link + QStringLiteral("\u3000ключ")},
      {"line separator", link + QStringLiteral("\u2028next line")},
      {"em space on both sides", QStringLiteral("here\u2003") + link + QStringLiteral("\u2003there")},
  };
  for (const auto &c : keys) {
    SCOPED_TRACE(c.name);
    pasteIntoKeyField(page, c.pasted);
    EXPECT_EQ(page->keyField()->text(), link);
    ASSERT_TRUE(checked(page));
    EXPECT_TRUE(page->isKeyValid());
  }

  const QString flag = QStringLiteral("🇩🇪");          // two code points, four UTF-16 units
  const QString smile = QStringLiteral("😀");         // one code point, two UTF-16 units
  const QString accented = QStringLiteral("e\u0301");  // two code points, one character
  const struct {
    const char *name;
    QString pasted;
    QString kept;
  } titles[] = {
      {"300 letters", QString(300, QLatin1Char('a')), QString(256, QLatin1Char('a'))},
      {"256 emojis, each one code point", repeated(smile, 256), repeated(smile, 256)},
      {"257 emojis", repeated(smile, 257), repeated(smile, 256)},
      {"256 flags, each two code points", repeated(flag, 256), repeated(flag, 128)},
      {"a letter, then 128 flags", QStringLiteral("a") + repeated(flag, 128), QStringLiteral("a") + repeated(flag, 127)},
      {"200 accented letters", repeated(accented, 200), repeated(accented, 128)},
      {"Cyrillic, short", QStringLiteral("Домашний ключ"), QStringLiteral("Домашний ключ")},
  };
  for (const auto &c : titles) {
    SCOPED_TRACE(c.name);
    pasteIntoTitle(page, c.pasted);
    EXPECT_EQ(page->titleField()->text(), c.kept);
    EXPECT_LE(TitleLimit::codePoints(page->titleField()->text()), KeyPageNew::kTitleMaxLength);
    EXPECT_TRUE(endsWholeCharacter(page->titleField()->text()));
  }
  // A full title takes no more keys, wherever the caret stands.
  pasteIntoTitle(page, repeated(smile, 256));
  page->titleField()->setCursorPosition(10);
  QTest::keyClicks(page->titleField(), QStringLiteral("xyz"));
  EXPECT_EQ(page->titleField()->text(), repeated(smile, 256));
  save("key_editor_title_of_emojis");

  // Saved as shown.
  pasteIntoKeyField(page, vlessLink(QStringLiteral("Finland 1")));
  ASSERT_TRUE(checked(page));
  click(page->saveButton());
  click(buttonNamed(waitForDialog<AlienKeyDialog>(), QStringLiteral("Continue")));
  ASSERT_TRUE(editorClosed());
  ASSERT_EQ(vpnKeysProvider->vpnKeys().size(), 1);
  EXPECT_EQ(vpnKeysProvider->vpnKeys().first()->title, repeated(smile, 256));
}

// A Base64 body of 200 links is longer than a line edit takes by default; it is taken whole, saved,
// and the stored key opens whole and checked, so it can be renamed.
TEST_F(KeyPageTextsTest, ALongBase64BodyIsTakenWholeSavedAndReopenedChecked) {
  const QString body = links(200).toUtf8().toBase64();
  ASSERT_GT(body.size(), 32767);
  startEditing();
  KeyPageNew *page = openNew();
  ASSERT_TRUE(page);
  pasteIntoKeyField(page, body);
  EXPECT_EQ(page->keyField()->text(), body);
  ASSERT_TRUE(checked(page));
  EXPECT_TRUE(page->isKeyValid());
  EXPECT_EQ(page->validatedKey()->vlessStatics.size(), 200);
  EXPECT_TRUE(overlays().layers().isEmpty());
  retype(page->titleField(), QStringLiteral("Two hundred"));
  click(page->saveButton());
  click(buttonNamed(waitForDialog<AlienKeyDialog>(), QStringLiteral("Continue")));
  ASSERT_TRUE(editorClosed());
  ASSERT_EQ(vpnKeysProvider->vpnKeys().size(), 1);
  const VpnKeyPtr stored = vpnKeysProvider->vpnKeys().first();
  EXPECT_EQ(stored->vlessStatics.size(), 200);

  KeyPageNew *edit = openStored(stored);
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->keyField()->text(), body);
  ASSERT_TRUE(checked(edit));
  EXPECT_EQ(edit->validKeyColor(), QColor(0x00, 0xBC, 0x4B));
  save("key_editor_long_body");
  retype(edit->titleField(), QStringLiteral("Renamed"));
  click(edit->saveButton());
  click(buttonNamed(waitForDialog<AlienKeyDialog>(), QStringLiteral("Continue")));
  ASSERT_TRUE(editorClosed());
  EXPECT_EQ(vpnKeysProvider->vpnKeys().first()->title, QStringLiteral("Renamed"));
  EXPECT_EQ(vpnKeysProvider->vpnKeys().first()->id, stored->id);
}

// A paste longer than the key field takes is refused whole, not cut into a broken key, and the user
// is told so in the interface's language; by the keys or by the paste button alike.
TEST_F(KeyPageTextsTest, APasteLongerThanTheKeyFieldTakesIsRefusedAndSaidSo) {
  const QString tooLong = QString(KeyPageNew::kKeyMaxLength + 1, QLatin1Char('A'));
  startEditing();
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Russian");
    appState->changeLocale(appState->localeCustom().locales().at(english ? 1 : 0));
    settle();
    KeyPageNew *page = openNew();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->keyLimit()->limit(), KeyPageNew::kKeyMaxLength);
    const QString said = text("keyTooLong").arg(KeyPageNew::kKeyMaxLength);
    EXPECT_TRUE(said.contains(QStringLiteral("1048576")));
    for (const bool byButton : {false, true}) {
      SCOPED_TRACE(byButton ? "the paste button" : "Ctrl+V");
      const QString before = byButton ? QString() : QStringLiteral("vless://kept");
      page->keyField()->setText(before);
      if (byButton) {
        QGuiApplication::clipboard()->setText(tooLong);
        click(page->pasteButton());
      } else {
        pasteIntoKeyField(page, tooLong);
      }
      ErrorDialog *dialog = waitForDialog<ErrorDialog>();
      ASSERT_TRUE(dialog);
      EXPECT_EQ(textOf(dialog), said);
      EXPECT_EQ(page->keyField()->text(), before);
      if (!byButton) save(english ? "key_editor_key_too_long_en" : "key_editor_key_too_long_ru");
      click(buttonNamed(dialog, QStringLiteral("OK")));
      ASSERT_TRUE(noDialog());
    }
    // As long as the field takes is taken.
    const QString longest = tooLong.left(KeyPageNew::kKeyMaxLength);
    pasteIntoKeyField(page, longest);
    EXPECT_EQ(page->keyField()->text().size(), KeyPageNew::kKeyMaxLength);
    settle();
    EXPECT_TRUE(overlays().layers().isEmpty());
    click(page->closeButton());
    ASSERT_TRUE(editorClosed());
  }
}

// A NUL or another control character inside a link makes it no link: alone it leaves the key red and
// unsaved, beside a good link only the good one counts.
TEST_F(KeyPageTextsTest, ALinkWithAControlCharacterIsNoLink) {
  startEditing();
  KeyPageNew *page = openNew();
  ASSERT_TRUE(page);
  const QString broken = vlessLink(QStringLiteral("Germany") + QChar(0) + QStringLiteral("1"));
  const QString escaped = vlessLink(QStringLiteral("Finland\x1b[2J"));
  const QString good = vlessLink(QStringLiteral("Sweden 2"));
  const struct {
    const char *name;
    QString pasted;
    int entries;  // 0: no key
  } cases[] = {
      {"a NUL in the name", broken, 0},
      {"an escape sequence in the name", escaped, 0},
      {"a NUL in a Base64 body", broken.toUtf8().toBase64(), 0},
      {"beside a good link", broken + QLatin1Char('\n') + good + QLatin1Char('\n') + escaped, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    pasteIntoKeyField(page, c.pasted);
    ASSERT_TRUE(checked(page));
    EXPECT_EQ(page->isKeyValid(), c.entries > 0);
    if (c.entries > 0) {
      EXPECT_EQ(page->validatedKey()->vlessStatics.size(), c.entries);
      EXPECT_EQ(page->validatedKey()->vlessStatics.first().title, QStringLiteral("Sweden 2"));
    } else {
      EXPECT_EQ(page->validKeyColor(), QColor(0xFF, 0x00, 0x00));
      click(page->saveButton());
      settle();
      EXPECT_TRUE(overlays().layers().isEmpty());
    }
  }
  EXPECT_TRUE(vpnKeysProvider->vpnKeys().isEmpty());
}
