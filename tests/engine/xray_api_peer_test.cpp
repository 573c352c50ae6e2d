// The control client against gRPC's own Python server (support/grpc_peer.py): what the client makes of
// a gRPC implementation it shares nothing with, not only of the fake core.
#include "engine/xray_api.h"

#include "support/await_task.h"
#include "support/grpc_peer.h"

#include <gtest/gtest.h>

namespace {

class XrayApiPeerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(_peer.start()) << _peer.errors(); }

  GrpcPeer _peer;
};

TEST_F(XrayApiPeerTest, EveryCallIsAnsweredAndRead) {
  XrayApi api(_peer.port());
  const auto info = awaitTask(api.getBalancerInfo(QStringLiteral("auto-leastping")));
  ASSERT_TRUE(info);
  ASSERT_TRUE(info->ok()) << info->error().text().toStdString();
  EXPECT_EQ(info->value().overrideTarget, QStringLiteral("proxy-2"));
  EXPECT_EQ(info->value().principleTargets, QStringList{QStringLiteral("proxy-1")});
  EXPECT_EQ(info->value().text,
            QStringLiteral("balancer { override { target: \"proxy-2\" } principle_target { tag: \"proxy-1\" } }"));

  const auto set = awaitTask(api.overrideBalancerTarget(QStringLiteral("auto-leastping"), QStringLiteral("proxy-1")));
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->ok()) << set->error().text().toStdString();

  const auto statuses = awaitTask(api.getOutboundStatus());
  ASSERT_TRUE(statuses);
  ASSERT_TRUE(statuses->ok()) << statuses->error().text().toStdString();
  const QList<OutboundStatus> &list = statuses->value();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].outboundTag, QStringLiteral("proxy-1"));
  EXPECT_TRUE(list[0].alive);
  EXPECT_EQ(list[0].delay, 42);
  EXPECT_EQ(list[1].outboundTag, QStringLiteral("proxy-2"));
  EXPECT_FALSE(list[1].alive);
  EXPECT_EQ(list[1].delay, OutboundStatus::kDeadDelay);
  EXPECT_EQ(list[1].lastErrorReason, QStringLiteral("timeout"));
}

TEST_F(XrayApiPeerTest, AFailedCallIsAResultWithTheServersStatus) {
  const struct {
    const char *tag;
    int code;
    QString message;
  } cases[] = {
      // The message came percent-encoded, and holds ", " of its own.
      {"missing", 5, QStringLiteral("no balancer \u201cmissing\u201d, 100% sure")},
      {"malformed", 13, QStringLiteral("the answer could not be read")},
      // The peer never answers: the client's deadline ends the call (or the peer's, which was told it).
      {"silent", 4, QString()},
  };
  // One client for every case: a call that ran into its deadline leaves the channel usable.
  XrayApi api(_peer.port(), std::chrono::milliseconds(300));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tag);
    const auto info = awaitTask(api.getBalancerInfo(QString::fromLatin1(c.tag)));
    ASSERT_TRUE(info);
    ASSERT_FALSE(info->ok());
    EXPECT_EQ(info->error().code, c.code) << info->error().text().toStdString();
    if (!c.message.isNull()) EXPECT_EQ(info->error().message, c.message);
  }
  const auto after = awaitTask(api.getBalancerInfo(QStringLiteral("auto-leastping")));
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->ok()) << after->error().text().toStdString();
}

}  // namespace
