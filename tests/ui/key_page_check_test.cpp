/*
 * Tests the key editor's check of its key field. A newer check must supersede a slow one and abort
 * its download. Closing the editor must end its download. Each kind of pasted text must be judged
 * as the key store would read it. Slow subscriptions trickle out in small chunks, so a download
 * lasts until the client aborts it. The peer's counters show this: count(path) counts requests
 * started, and brokenOff(path) counts answers the client hung up on.
 */
#include "ui/key_page_harness.h"

using namespace harness;
using namespace std::chrono_literals;

namespace {

// Fixture adding a subscription reply slow enough that only an abort ends it.
class KeyPageCheckTest : public KeyPageTest {
 protected:
  // A subscription whose answer trickles in for many seconds: only an abort ends it early.
  void serveSlowly(const QString &path, const QStringList &links) {
    // The body is the Base64 of the links joined by newlines, the same form as the Base64 case
    // further down.
    HttpsPeer::Reply reply{200, links.join(QLatin1Char('\n')).toUtf8().toBase64()};
    // With 4 bytes every 300 ms, a 100-byte body would take 25 chunks, about 7.5 s.
    reply.chunkSize = 4;
    reply.chunkDelay = 300ms;
    peer.setReply(path, reply);
  }
};

}  // namespace

TEST_F(KeyPageCheckTest, ASlowCheckOvertakenByANewerOneNeverCountsAndStopsDownloading) {
  const QString slowPath = QStringLiteral("/slow"), fastPath = QStringLiteral("/fast");
  serveSlowly(slowPath, {vlessLink(QStringLiteral("Germany 1"))});
  serveSubscription(fastPath, {vlessLink(QStringLiteral("Finland 1")), vlessLink(QStringLiteral("Sweden 2"))});
  const QString slow = subscriptionLink(slowPath), fast = subscriptionLink(fastPath);
  startEditing();

  struct Case {
    const char *name;
    std::function<void(KeyPageNew *)> overtake;
    QString field;  // what the field holds at the end
    bool valid;
  };
  // Three ways to overtake the slow check. A different valid link ends valid, an extra letter ends
  // invalid, and the same link again starts a fresh slow check.
  const QList<Case> cases{
      {"a faster link pasted over it", [&](KeyPageNew *page) { pasteIntoKeyField(page, fast); }, fast, true},
      {"one more letter typed",
       [](KeyPageNew *page) {
         // end(false) puts the cursor at the end without selecting, so the typed X is appended and
         // the field becomes slow + "x".
         page->keyField()->end(false);
         QTest::keyClick(page->keyField(), Qt::Key_X);
       },
       slow + QLatin1Char('x'), false},
      {"the link typed again",
       [&](KeyPageNew *page) {
         // The same text as before: the newer check is the one that counts, and it downloads again.
         pasteIntoKeyField(page, slow);
       },
       slow, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The peer's counters grow over all cases, so each case compares against the values taken at
    // its start.
    const int started = peer.count(slowPath), cut = peer.brokenOff(slowPath);
    KeyPageNew *page = openNew();
    ASSERT_TRUE(page);
    pasteIntoKeyField(page, slow);
    // The slow download has reached the peer before the page's waiting state is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.count(slowPath) == started + 1; }, 5000));
    EXPECT_TRUE(page->isValidating());
    EXPECT_TRUE(page->saveButton()->isLoading());
    // While the check runs, the save button shows loading and the validity colour is transparent.
    EXPECT_EQ(page->validKeyColor(), QColor(Qt::transparent));
    save("key_editor_checking");

    // Saving while the check runs does nothing at all.
    click(page->saveButton());
    ui_test::settle();
    EXPECT_TRUE(overlays().layers().isEmpty());
    EXPECT_EQ(window->topPage(), page);
    EXPECT_TRUE(vpnKeysProvider->vpnKeys().isEmpty());

    c.overtake(page);
    // The abandoned download ends at once: the peer sees the client hang up mid-answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.brokenOff(slowPath) == cut + 1; }, 5000));
    // The same link starts a second slow check that would not finish in time, so this case ends by
    // closing the editor, which must cut that second download as well.
    if (c.field == slow) {
      // The newer check of the same link is itself slow; it counts once it is through, and only it.
      page->closeEditor();
      ASSERT_TRUE(QTest::qWaitFor([&] { return peer.brokenOff(slowPath) == cut + 2; }, 5000));
      ASSERT_TRUE(editorClosed());
      continue;
    }
    ASSERT_TRUE(checked(page));
    EXPECT_EQ(page->keyField()->text(), c.field);
    EXPECT_EQ(page->isKeyValid(), c.valid);
    EXPECT_EQ(bool(page->validatedKey()), c.valid);
    if (c.valid) {
      // Only the fast-link case is valid, and its key carries the fast link with its two entries.
      EXPECT_EQ(page->validatedKey()->subscriptionLink, fast);
      EXPECT_EQ(page->validatedKey()->vlessStatics.size(), 2);
    }
    EXPECT_EQ(page->validKeyColor(), c.valid ? QColor(0x00, 0xBC, 0x4B) : QColor(0xFF, 0x00, 0x00));
    // Once the overtaking check has finished, no further download has been cut.
    EXPECT_EQ(peer.brokenOff(slowPath), cut + 1);
    click(page->closeButton());
    ASSERT_TRUE(editorClosed());
  }
  // Every case closed the editor without saving, so no key was stored.
  EXPECT_TRUE(vpnKeysProvider->vpnKeys().isEmpty());
}

// A stored key's editor starts a slow check, then is closed mid-download. The stored key must
// remain as it was, and only the main page must remain.
TEST_F(KeyPageCheckTest, ClosingTheEditorEndsItsDownloadAndALateAnswerChangesNothing) {
  const QString slowPath = QStringLiteral("/slow");
  serveSlowly(slowPath, {vlessLink(QStringLiteral("Germany 1"))});
  const VpnKeyPtr stored = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Finland 1"))});
  startEditing();
  vpnKeysProvider->addKey(stored);

  KeyPageNew *page = openStored(stored);
  ASSERT_TRUE(page);
  ASSERT_TRUE(checked(page));
  ASSERT_TRUE(page->isKeyValid());
  // The key field of a stored key checks every change too.
  pasteIntoKeyField(page, subscriptionLink(slowPath));
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.count(slowPath) == 1; }, 5000));
  // As soon as the field changes, the earlier valid result is dropped, even though the new check
  // has not finished.
  EXPECT_FALSE(page->isKeyValid());
  EXPECT_FALSE(page->validatedKey());

  click(page->closeButton());
  ASSERT_TRUE(editorClosed());
  // Closing the editor aborts the slow download, which the peer sees as one broken-off answer.
  EXPECT_TRUE(QTest::qWaitFor([&] { return peer.brokenOff(slowPath) == 1; }, 5000));
  ui_test::settle();
  ASSERT_EQ(vpnKeysProvider->vpnKeys().size(), 1);
  EXPECT_EQ(vpnKeysProvider->vpnKeys().first(), stored);
  EXPECT_EQ(window->pageCount(), 1);
}

TEST_F(KeyPageCheckTest, EveryKindOfTextIsCheckedAsTheKeyStoreWouldReadIt) {
  serveSubscription(QStringLiteral("/sub"), {vlessLink(QStringLiteral("Germany 1"))});
  // A subscription that answers 200 with a fixed body, which the "without links" case expects to
  // yield no key.
  peer.setReply(QStringLiteral("/empty"), HttpsPeer::Reply{200, "bm90aGluZyBoZXJl"});
  startEditing();
  KeyPageNew *page = openNew();
  ASSERT_TRUE(page);

  // Two links joined by a newline and Base64-encoded, expected to give two entries and no
  // subscription link.
  const QString base64 = (vlessLink(QStringLiteral("Germany 1")) + QLatin1Char('\n') + vlessLink(QStringLiteral("Finland 2")))
                             .toUtf8()
                             .toBase64();
  struct Case {
    const char *name;
    QString text;
    bool valid;
    int entries;
    bool subscription;
  };
  // Each case gives the text, whether it is valid, the number of entries and whether the key keeps
  // a subscription link.
  const QList<Case> cases{
      {"one vless link", vlessLink(QStringLiteral("Germany 1")), true, 1, false},
      {"a Base64 body", base64, true, 2, false},
      {"a service subscription", subscriptionLink(QStringLiteral("/sub")), true, 1, true},
      {"a subscription without links", subscriptionLink(QStringLiteral("/empty")), false, 0, false},
      {"a subscription that is not there", subscriptionLink(QStringLiteral("/gone")), false, 0, false},
      {"short text", QStringLiteral("vless"), false, 0, false},
      {"capitals", QStringLiteral("HTTPS://") + kOwnDomain + QStringLiteral("/sub"), false, 0, false},
  };
  // One page serves every case. Each paste replaces the whole field and starts a new check.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    pasteIntoKeyField(page, c.text);
    ASSERT_TRUE(checked(page));
    EXPECT_EQ(page->isKeyValid(), c.valid);
    if (!c.valid) {
      EXPECT_FALSE(page->validatedKey());
      EXPECT_EQ(page->statusIcon()->color(), QColor(0xFF, 0x00, 0x00));
      continue;
    }
    ASSERT_TRUE(page->validatedKey());
    EXPECT_EQ(page->validatedKey()->vlessStatics.size(), c.entries);
    // Only a service subscription keeps its link on the key. A pasted link or Base64 body does
    // not.
    EXPECT_EQ(page->validatedKey()->subscriptionLink.has_value(), c.subscription);
    // A new key has an id of its own, made by the check.
    EXPECT_FALSE(page->validatedKey()->id.isEmpty());
    EXPECT_EQ(page->statusIcon()->color(), QColor(0x00, 0xBC, 0x4B));
  }
  // Clearing the field hides the status and brings the paste button back.
  retype(page->keyField(), QString());
  ASSERT_TRUE(checked(page));
  // An empty field gives a transparent icon, neither the red of an invalid text nor the green of a
  // valid one.
  EXPECT_EQ(page->statusIcon()->color(), QColor(Qt::transparent));
  EXPECT_TRUE(page->pasteButton()->isVisible());
}
