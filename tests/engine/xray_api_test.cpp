/*
 * Runs XrayApi against a fake core started with a generated config (three vless outbounds behind a
 * least-ping balancer, an observatory over them and an api inbound) and a scenario of probe
 * results. The fixture writes the config and scenario, starts the core, waits for the api port and
 * only then builds the client; tests may rewrite the scenario midway. Other tests use no core, a
 * silent TCP server or a shut-down client. Every failure arrives as a result carrying a gRPC code,
 * never as an empty task.
 */
#include "engine/get_config.h"
#include "engine/xray_api.h"

#include "support/await_task.h"
#include "support/fake_core_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// A core with three observed outbounds behind the least-ping balancer.
json coreConfig(quint16 socksPort, quint16 apiPort) {
  // One vless outbound is copied three times with distinct tags; the dns outbound is left out of
  // the balancer's selector.
  json vless = {{"protocol", "vless"},
                {"settings", {{"vnext", {{{"address", "192.0.2.1"}, {"port", 443},
                                           {"users", {{{"id", "u"}, {"flow", ""}, {"encryption", "none"}}}}}}}}}};
  json outbounds = json::array();
  for (const char *tag : {"proxy-1", "proxy-2", "proxy-3"}) {
    outbounds.push_back(vless);
    outbounds.back()["tag"] = tag;
  }
  outbounds.push_back({{"protocol", "dns"}, {"tag", "dns-out"}});
  return {{"inbounds",
           {{{"listen", "127.0.0.1"}, {"port", socksPort}, {"protocol", "socks"}, {"tag", "socks-in"}},
            {{"tag", "api-in"}, {"listen", "127.0.0.1"}, {"port", apiPort}, {"protocol", "dokodemo-door"}}}},
          {"outbounds", outbounds},
          {"observatory", {{"subjectSelector", {"proxy-1", "proxy-2", "proxy-3"}}}},
          {"routing",
           {{"balancers",
             {{{"tag", "auto-leastping"},
               {"selector", {"proxy-1", "proxy-2", "proxy-3"}},
               {"strategy", {{"type", "leastPing"}}}}}}}}};
}

// Only proxy-1 (80 ms) and proxy-2 (40 ms) get probe results, so proxy-2 is the fastest and
// proxy-3, never probed, is reported dead. firstRoundAfterMs delays the first results: 0 gives
// them at once, and 3600 * 1000 is an hour, longer than any test runs.
json probes(int firstRoundAfterMs) {
  return {{"firstRoundAfterMs", firstRoundAfterMs},
          {"outbounds",
           {{"proxy-1", {{"alive", true}, {"delay", 80}}}, {"proxy-2", {{"alive", true}, {"delay", 40}}}}}};
}

class XrayApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_folder.isValid());
    _apiPort = FakeCoreProcess::freePort();
    // Two freePort calls can return the same port, since neither is held, so the socks port is
    // drawn again until they differ.
    quint16 socksPort = FakeCoreProcess::freePort();
    while (socksPort == _apiPort) socksPort = FakeCoreProcess::freePort();
    const QString config = _folder.filePath(QStringLiteral("xrayconfig.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(coreConfig(socksPort, _apiPort).dump()));
    file.close();
    _core.writeScenario(probes(0));
    ASSERT_TRUE(_core.start(config));
    // Waiting for the api port keeps the first call from reaching a core that is not yet
    // listening, which would fail with UNAVAILABLE.
    ASSERT_TRUE(FakeCoreProcess::waitForPort(_apiPort)) << _core.standardOutput().toStdString();
    _api = std::make_unique<XrayApi>(_apiPort);
  }

  QTemporaryDir _folder;
  // Members are built in declaration order, so _folder exists before _core takes its path.
  FakeCoreProcess _core{FakeCoreProcess::Role::xray, _folder.path()};
  quint16 _apiPort = 0;
  std::unique_ptr<XrayApi> _api;
};

// Where the caller resumes after a call: the application thread, never a gRPC thread.
QCoro::Task<QThread *> threadAfterCall(XrayApi *api) {
  co_await api->getBalancerInfo(GetConfig::kBalancerTag);
  co_return QThread::currentThread();
}

TEST_F(XrayApiTest, WithoutOverrideTheBalancerPicksTheFastestAliveOutbound) {
  const auto info = awaitTask(_api->getBalancerInfo(GetConfig::kBalancerTag));
  ASSERT_TRUE(info);
  ASSERT_TRUE(info->ok()) << info->error().text().toStdString();
  EXPECT_EQ(info->value().overrideTarget, QString());
  EXPECT_EQ(info->value().principleTargets, QStringList{QStringLiteral("proxy-2")});
  EXPECT_TRUE(info->value().text.contains(QStringLiteral("proxy-2")));

  // The caller must resume on the application thread, not on a gRPC thread.
  EXPECT_EQ(awaitTask(threadAfterCall(_api.get())), QCoreApplication::instance()->thread());
}

TEST_F(XrayApiTest, OverrideIsSetAndCleared) {
  const auto set = awaitTask(_api->overrideBalancerTarget(GetConfig::kBalancerTag, QStringLiteral("proxy-1")));
  ASSERT_TRUE(set && set->ok());
  auto info = awaitTask(_api->getBalancerInfo(GetConfig::kBalancerTag));
  ASSERT_TRUE(info && info->ok());
  EXPECT_EQ(info->value().overrideTarget, QStringLiteral("proxy-1"));
  // The balancer's own pick ignores the override.
  EXPECT_EQ(info->value().principleTargets, QStringList{QStringLiteral("proxy-2")});

  const auto cleared = awaitTask(_api->overrideBalancerTarget(GetConfig::kBalancerTag, QString()));
  ASSERT_TRUE(cleared && cleared->ok());
  info = awaitTask(_api->getBalancerInfo(GetConfig::kBalancerTag));
  ASSERT_TRUE(info && info->ok());
  EXPECT_EQ(info->value().overrideTarget, QString());

  // The core records requests in order: at least the set and the clear, the first being the
  // override with both tags.
  const json requests = _core.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0], json({{"method", "OverrideBalancerTarget"}, {"balancerTag", "auto-leastping"},
                               {"target", "proxy-1"}}));
}

TEST_F(XrayApiTest, UnknownBalancerTagIsAFailureResult) {
  const auto info = awaitTask(_api->getBalancerInfo(QStringLiteral("no-such-balancer")));
  ASSERT_TRUE(info);
  ASSERT_FALSE(info->ok());
  EXPECT_EQ(info->error().code, 2);
  EXPECT_EQ(info->error().text(), QStringLiteral("gRPC error 2 (UNKNOWN): cannot find tag"));

  const auto set = awaitTask(_api->overrideBalancerTarget(QStringLiteral("no-such-balancer"), QStringLiteral("x")));
  ASSERT_TRUE(set);
  EXPECT_FALSE(set->ok());
  EXPECT_EQ(set->error().message, QStringLiteral("cannot find tag"));
}

TEST_F(XrayApiTest, StatusesAreEmptyUntilTheFirstRoundEnds) {
  // With the first round an hour away, statuses are empty and the balancer's pick is one empty
  // string.
  _core.writeScenario(probes(3600 * 1000));
  auto statuses = awaitTask(_api->getOutboundStatus());
  ASSERT_TRUE(statuses && statuses->ok());
  EXPECT_TRUE(statuses->value().isEmpty());
  auto info = awaitTask(_api->getBalancerInfo(GetConfig::kBalancerTag));
  ASSERT_TRUE(info && info->ok());
  EXPECT_EQ(info->value().principleTargets, QStringList{QString()});

  // Going back to probes(0), three statuses come back in config order, and proxy-3, without a
  // probe, is dead with kDeadDelay.
  _core.writeScenario(probes(0));
  statuses = awaitTask(_api->getOutboundStatus());
  ASSERT_TRUE(statuses && statuses->ok());
  const QList<OutboundStatus> &list = statuses->value();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].outboundTag, QStringLiteral("proxy-1"));
  EXPECT_TRUE(list[0].alive);
  EXPECT_EQ(list[0].delay, 80);
  EXPECT_EQ(list[1].outboundTag, QStringLiteral("proxy-2"));
  EXPECT_EQ(list[1].delay, 40);
  EXPECT_EQ(list[2].outboundTag, QStringLiteral("proxy-3"));
  EXPECT_FALSE(list[2].alive);
  EXPECT_EQ(list[2].delay, OutboundStatus::kDeadDelay);
}

TEST(XrayApiWithoutCore, EveryCallFailsWithAResult) {
  // The port is free and nothing listens, so each call fails at connection.
  XrayApi api(FakeCoreProcess::freePort());
  const auto info = awaitTask(api.getBalancerInfo(GetConfig::kBalancerTag));
  const auto set = awaitTask(api.overrideBalancerTarget(GetConfig::kBalancerTag, QString()));
  const auto statuses = awaitTask(api.getOutboundStatus());
  ASSERT_TRUE(info && set && statuses);
  EXPECT_EQ(info->error().code, 14);  // UNAVAILABLE
  EXPECT_FALSE(set->ok());
  EXPECT_FALSE(statuses->ok());
}

// A core that accepts and then stops answering: the call ends at its deadline, so that the health
// tick's calls cannot pile up behind it.
TEST(XrayApiDeadline, ACallToACoreThatNeverAnswersEndsAtItsDeadline) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  // The 200 ms deadline is echoed in the error text below.
  XrayApi api(silent.serverPort(), std::chrono::milliseconds(200));
  const auto statuses = awaitTask(api.getOutboundStatus());
  ASSERT_TRUE(statuses);
  ASSERT_FALSE(statuses->ok());
  EXPECT_EQ(statuses->error().code, 4);  // DEADLINE_EXCEEDED
  EXPECT_EQ(statuses->error().text(), QStringLiteral("gRPC error 4 (DEADLINE_EXCEEDED): no answer within 200 ms"));
}

TEST(XrayApiShutDown, CallsInFlightCompleteAsCancelled) {
  // A peer that accepts and never answers keeps the call pending.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  auto api = std::make_unique<XrayApi>(silent.serverPort());
  auto pending = api->getBalancerInfo(GetConfig::kBalancerTag);
  EXPECT_FALSE(pending.isReady());

  // Destroying the client while the call is pending still completes the task, with CANCELLED (1).
  api.reset();
  const auto result = awaitTask(std::move(pending));
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error().code, 1);  // CANCELLED
}

TEST(XrayApiShutDown, CallsAfterShutDownFailAtOnce) {
  XrayApi api(FakeCoreProcess::freePort());
  api.shutDown();
  // A 1 ms wait only passes if the call fails almost at once after shutDown.
  const auto statuses = awaitTask(api.getOutboundStatus(), std::chrono::milliseconds(1));
  ASSERT_TRUE(statuses);
  EXPECT_EQ(statuses->error().code, 1);
}

}  // namespace
