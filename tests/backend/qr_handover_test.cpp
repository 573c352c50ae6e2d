#include "backend/qr_handover.h"

#include "backend/api.h"
#include "base/log.h"
#include "base/settings.h"
#include "support/await_task.h"
#include "support/free_port.h"
#include "support/https_peer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <mutex>

using namespace std::chrono_literals;
using Stage = QrHandover::Stage;

namespace {

const QString kNewPath = QStringLiteral("/api/new_qr_connect/");
const QString kGetPath = QStringLiteral("/api/get_qr_connect/");

HttpsPeer::Reply json(int status, const QByteArray &body = "{}") { return {status, body, "application/json"}; }

class QrHandoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(documents.isValid());
    Log::reset();
    Log::setDocumentsFolder(documents.path());
    settings.apiBaseUrls = {peer.url(QStringLiteral("/api/")), closed(), closed()};
    settings.qrAccessCode = QString(128, QLatin1Char('e'));
  }
  void TearDown() override {
    Log::reset();
    Log::setDocumentsFolder({});
  }
  static QString closed() { return QStringLiteral("https://127.0.0.1:%1/api/").arg(closedLoopbackPort()); }

  // The back-end's answers to the questions in turn, then "not yet" for ever.
  void answer(QList<HttpsPeer::Reply> replies) {
    auto script = std::make_shared<std::pair<std::mutex, QList<HttpsPeer::Reply>>>();
    script->second = std::move(replies);
    peer.setHandler(kGetPath, [script](const HttpsPeer::Request &) {
      std::lock_guard lock(script->first);
      return script->second.isEmpty() ? json(425) : script->second.takeFirst();
    });
  }
  QString log() const {
    QFile file(documents.filePath(QStringLiteral("kelmovpn.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QTemporaryDir documents;
  Settings settings = Settings::builtIn();
  HttpsPeer peer;
};

}  // namespace

TEST(QrHandoverIdentifier, IsTheDigestOfTheTwoNumbersAroundTheLocalTime) {
  struct Case {
    double first;
    QDateTime now;
    double second;
    const char *digest;
  };
  const QList<Case> cases{
      {0.5, QDateTime(QDate(2026, 12, 16), QTime(21, 12, 54, 123)), 0.25,
       "9a1b48ea588083e40fd330482d9bb0cd73d15897553601ddc89dca8bb4f8ec37df857a04b7550dced0350cd812bd6cd7705e0e6ffab93456070e49911e5f7874"},
      {0.123456789012345, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)), 0.0,
       "61cd9760ebc8a688ae4d6abd5f137be3fcf6c13cbb3b737e50ba9ead54583228d5a85b71977cb01afeba4d691d49dc6b40789c81327cc5061dc6e82c6781113c"},
  };
  for (const Case &c : cases) EXPECT_EQ(QrHandover::makeQrSec(c.first, c.now, c.second), QLatin1String(c.digest));
  // Fresh ones never repeat.
  const QString one = QrHandover::makeQrSec();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{128}$")).match(one).hasMatch()) << one.toStdString();
  EXPECT_NE(one, QrHandover::makeQrSec());
}

TEST_F(QrHandoverTest, RegistersAsksUntilTheKeyComesAndReadsIt) {
  struct Case {
    const char *name;
    HttpsPeer::Reply registration;
    QList<HttpsPeer::Reply> answers;
    std::optional<QrHandover::HandedOverKey> key;
    int questions;
    QString logged;  // a line the log must hold
  };
  const QList<Case> cases{
      {"two not-yets, then the key", json(200), {json(425), json(425), json(200, R"({"key_value":"vless://k","key_name":"Phone"})")},
       QrHandover::HandedOverKey{QStringLiteral("vless://k"), QStringLiteral("Phone")}, 3, {}},
      {"registration refused", json(403), {}, std::nullopt, 0, {}},
      {"question refused", json(200), {json(500)}, std::nullopt, 1, {}},
      {"name not a text", json(200), {json(200, R"({"key_value":"v","key_name":42})")}, std::nullopt, 1,
       QStringLiteral("Getting qr-connect error: key_name is not a text but number..")},
      {"no key", json(200), {json(200, R"({"key_name":"Phone"})")}, std::nullopt, 1,
       QStringLiteral("Getting qr-connect error: key_value is missing..")},
      {"not JSON", json(200), {HttpsPeer::Reply{200, "<html>ok</html>", "text/html"}}, std::nullopt, 1,
       QStringLiteral("Getting qr-connect error: the answer is not a JSON object..")},
  };
  Api api(settings);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    peer.clearRequests();
    peer.setReply(kNewPath, c.registration);
    answer(c.answers);
    QrHandover handover(api, QrHandover::Timing{20ms});
    QSignalSpy stages(&handover, &QrHandover::stageChanged);
    const auto received = awaitTask(handover.receive(), 10s);
    ASSERT_TRUE(received.has_value()) << "it did not end";
    ASSERT_EQ(received->has_value(), c.key.has_value());
    if (c.key) {
      EXPECT_EQ((*received)->value, c.key->value);
      EXPECT_EQ((*received)->name, c.key->name);
    }
    EXPECT_EQ(handover.stage(), Stage::ended);
    EXPECT_FALSE(handover.isStopped());
    EXPECT_EQ(peer.count(kGetPath), c.questions);
    // The registration and every question carry this hand-over's identifier.
    for (const HttpsPeer::Request &request : peer.requests())
      EXPECT_TRUE(request.body.contains(handover.qrSec().toUtf8())) << request.path.toStdString();
    if (!c.logged.isEmpty()) EXPECT_TRUE(log().contains(c.logged)) << log().toStdString();
    // Asked once: a second receive gives nothing and sends nothing.
    const int sent = int(peer.requests().size());
    const auto again = awaitTask(handover.receive(), 2s);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->has_value());
    EXPECT_EQ(int(peer.requests().size()), sent);
  }
}

TEST_F(QrHandoverTest, StoppingEndsTheExchangeAtOnceWhereverItIs) {
  struct Case {
    const char *name;
    Stage stopAt;
    std::chrono::milliseconds questionDelay;
  };
  const QList<Case> cases{{"in the pause", Stage::pausing, 0ms}, {"during a slow question", Stage::polling, 30s}};
  Api api(settings);
  peer.setReply(kNewPath, json(200));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    peer.clearRequests();
    HttpsPeer::Reply notYet = json(425);
    notYet.delay = c.questionDelay;
    peer.setReply(kGetPath, notYet);
    // The pause is long: only stop() can end it in time.
    QrHandover handover(api, QrHandover::Timing{1h});
    auto result = std::make_shared<std::optional<std::optional<QrHandover::HandedOverKey>>>();
    auto done = std::make_shared<bool>(false);
    await_task_detail::storeInto(handover.receive(), result, done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handover.stage() == c.stopAt && peer.count(kGetPath) == 1; }, 10000));
    handover.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 2000));
    EXPECT_FALSE(result->value().has_value());
    EXPECT_TRUE(handover.isStopped());
    EXPECT_EQ(handover.stage(), Stage::ended);
    // The exchange has ended: nothing more can be asked.
    EXPECT_EQ(peer.count(kGetPath), 1);
  }
}
