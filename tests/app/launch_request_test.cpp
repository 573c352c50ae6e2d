#include "app/launch_request.h"
#include "app/single_instance.h"
#include "base/log.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// What the program accepts from its command line and from a later start: the log-in option and one
// vless:// link of at most 64 KiB; whatever else is refused with a log line and changes nothing.
namespace {

const QString kLink = QStringLiteral(
    "vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@10.0.0.1:443?security=reality&sni=www.example.com&pbk=PBK"
    "&sid=ab12&fp=chrome&type=tcp#Germany 1");

// A valid link of exactly `bytes` bytes (its name is padded).
QString linkOfSize(qsizetype bytes) { return kLink + QString(bytes - kLink.toUtf8().size(), QLatin1Char('x')); }

class LaunchRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(documents.isValid() && runtime.isValid());
    Log::reset();
    Log::setDocumentsFolder(documents.path());
    saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  }
  void TearDown() override {
    Log::reset();
    Log::setDocumentsFolder({});
    if (saved.isNull())
      qunsetenv("XDG_RUNTIME_DIR");
    else
      qputenv("XDG_RUNTIME_DIR", saved);
  }
  QByteArray logText() const {
    QFile file(documents.filePath(QStringLiteral("kelmovpn.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir documents, runtime;
  QByteArray saved;
};

TEST_F(LaunchRequestTest, ArgumentsOfAStart) {
  struct Case {
    const char *name;
    QStringList arguments;
    bool autostart;
    std::optional<QString> link;
    const char *logged;  // a refusal's line, if any
  };
  const Case cases[] = {
      {"none", {}, false, std::nullopt, nullptr},
      {"started at log-in", {QStringLiteral("--autostart")}, true, std::nullopt, nullptr},
      {"a link", {kLink}, false, kLink, nullptr},
      {"a link at log-in", {QStringLiteral("--autostart"), kLink}, true, kLink, nullptr},
      {"a link of 64 KiB", {linkOfSize(LaunchRequest::kMaxLinkBytes)}, false, linkOfSize(LaunchRequest::kMaxLinkBytes), nullptr},
      {"a link one byte over", {linkOfSize(LaunchRequest::kMaxLinkBytes + 1)}, false, std::nullopt,
       "Link refused: longer than 65536 bytes"},
      {"a link without its server", {QStringLiteral("vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@:443")}, false,
       std::nullopt, "Link refused: not a valid vless:// link"},
      {"another scheme", {QStringLiteral("https://kelmo.invalid/")}, false, std::nullopt,
       "Start argument refused: not a vless:// link"},
      {"two links", {kLink, kLink}, false, kLink, "Start argument refused: only one link is opened at a time"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Log::reset();
    QFile::remove(documents.filePath(QStringLiteral("kelmovpn.log")));
    const LaunchRequest request = LaunchRequest::fromArguments(c.arguments);
    EXPECT_EQ(request.autostart, c.autostart);
    EXPECT_EQ(request.link, c.link);
    const QByteArray log = logText();
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
      EXPECT_FALSE(log.contains("0b8f4a3e")) << "the user's id stays out of the log";
    } else {
      EXPECT_TRUE(log.isEmpty()) << log.toStdString();
    }
  }
}

TEST_F(LaunchRequestTest, ALaterStartHandsItsLinkToTheRunningClient) {
  SingleInstance running(QStringLiteral("user-a"));
  ASSERT_TRUE(running.tryLock());
  QSignalSpy links(&running, &SingleInstance::linkReceived);
  QSignalSpy activations(&running, &SingleInstance::activationRequested);

  SingleInstance later(QStringLiteral("user-a"));
  EXPECT_FALSE(later.tryLock(kLink));
  ASSERT_TRUE(links.wait(5000));
  EXPECT_EQ(links.first().first().toString(), kLink);
  EXPECT_EQ(activations.size(), 1);
}

TEST_F(LaunchRequestTest, TheRunningClientRefusesAMessageThatIsNoLink) {
  SingleInstance running(QStringLiteral("user-a"));
  ASSERT_TRUE(running.tryLock());
  QSignalSpy links(&running, &SingleInstance::linkReceived);
  QSignalSpy activations(&running, &SingleInstance::activationRequested);
  struct Case {
    const char *name;
    QByteArray message;
    const char *logged;
  };
  const Case cases[] = {
      {"oversized, without an end", "link " + linkOfSize(LaunchRequest::kMaxLinkBytes + 100).toUtf8(),
       "Link refused: longer than 65536 bytes"},
      {"oversized", "link " + linkOfSize(LaunchRequest::kMaxLinkBytes + 1).toUtf8() + '\n',
       "Link refused: longer than 65536 bytes"},
      {"malformed", "link vless://nothing\n", "Link refused: not a valid vless:// link"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Log::reset();
    QFile::remove(documents.filePath(QStringLiteral("kelmovpn.log")));
    QLocalSocket socket;
    socket.connectToServer(running.serverName());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(c.message);
    // The client hangs up once it has seen enough.
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(logText().contains(c.logged)) << logText().toStdString();
  }
  EXPECT_EQ(links.size(), 0);
  EXPECT_EQ(activations.size(), 0);
}

}  // namespace
