// How the program is started from outside: a vless:// link handed to the running client opens the
// key editor with it (nothing is added until the user saves), a malformed or oversized one changes
// nothing, and a start at log-in shows only the tray icon.
#include "ui/key_page_harness.h"

#include "app/single_instance.h"

#include "support/save_png.h"

#include <QLocalSocket>
#include <QTemporaryDir>

using namespace harness;

namespace {

const QString kLink = QStringLiteral(
    "vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@10.0.0.1:443?security=reality&sni=www.example.com&pbk=PBK"
    "&sid=ab12&fp=chrome&type=tcp#Handed over");

class LaunchTest : public KeyPageTest {
 protected:
  void SetUp() override {
    KeyPageTest::SetUp();
    ASSERT_TRUE(runtime.isValid());
    saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  }
  void TearDown() override {
    KeyPageTest::TearDown();
    if (saved.isNull())
      qunsetenv("XDG_RUNTIME_DIR");
    else
      qputenv("XDG_RUNTIME_DIR", saved);
  }

  QTemporaryDir runtime;
  QByteArray saved;
};

TEST_F(LaunchTest, ALinkGivenToALaterStartOpensTheEditorWithItAndAddsNothing) {
  startEditing();
  SingleInstance running(QStringLiteral("launch-test"));
  ASSERT_TRUE(running.tryLock());
  startup->listen(running);
  const qsizetype stored = vpnKeysProvider->vpnKeys().size();

  // `kelmovpn 'vless://…'` while this client runs: the later start hands the link over and ends.
  SingleInstance later(QStringLiteral("launch-test"));
  EXPECT_FALSE(later.tryLock(kLink));
  KeyPageNew *opened = editor();
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->vpnKey()) << "a new key's editor";
  EXPECT_EQ(opened->keyField()->text(), kLink);
  ASSERT_TRUE(checked(opened));
  EXPECT_TRUE(opened->isKeyValid());
  savePng(*window, QStringLiteral("launch_link_opens_the_editor"));
  EXPECT_EQ(vpnKeysProvider->vpnKeys().size(), stored) << "nothing is added before save";

  // Refused links change nothing: no second editor, the first one as it was.
  const int pages = window->pageCount();
  for (const QByteArray &message : {QByteArray("link vless://nothing\n"),
                                    "link " + kLink.toUtf8() + QByteArray(70 * 1024, 'x') + '\n'}) {
    QLocalSocket socket;
    socket.connectToServer(running.serverName());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(message);
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000));
  }
  EXPECT_EQ(window->pageCount(), pages);
  EXPECT_EQ(window->topPage(), opened);
  EXPECT_EQ(opened->keyField()->text(), kLink);
  EXPECT_EQ(vpnKeysProvider->vpnKeys().size(), stored);

  // Saving adds it, with the question every pasted link asks.
  click(opened->saveButton());
  auto *question = waitForDialog<AlienKeyDialog>();
  ASSERT_TRUE(question);
  click(buttonNamed(question, QStringLiteral("Continue")));
  ASSERT_TRUE(editorClosed());
  ASSERT_EQ(vpnKeysProvider->vpnKeys().size(), stored + 1);
}

TEST_F(LaunchTest, AStartAtLogInShowsOnlyTheTrayIcon) {
  startHidden = true;
  firstFrameFallback = std::chrono::milliseconds(50);
  start();
  // The waiting work starts without a first frame: the tray icon is there, the window is not.
  ASSERT_TRUE(QTest::qWaitFor([&] { return startup->app().tray() != nullptr; }, 5000));
  EXPECT_FALSE(window->isVisible());
  // The tray brings it forward as usual.
  startup->app().bringForward();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

}  // namespace
