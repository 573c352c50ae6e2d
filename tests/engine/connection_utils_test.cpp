/*
 * Checks that utils::getRandomPort returns only a port in its range that is neither listed as
 * taken nor bound elsewhere. Once no such port is left it fails with an error text, and called
 * without arguments it keeps landing in the range.
 */
#include "engine/connection_utils.h"

#include <gtest/gtest.h>

#include <QTcpServer>

namespace {

TEST(RandomPort, DrawsAFreePortInTheRangeThatIsNotTakenYet) {
  // Everything but two ports is taken by the same connection; one of the two is busy elsewhere.
  QTcpServer busy;
  int busyPort = 0, freePort = 0;
  for (int port = utils::kPortFirst; port <= utils::kPortLast && !freePort; ++port) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, quint16(port))) continue;
    // The first bindable port is rebound by busy and held open, while the second stays free and
    // becomes the only possible answer.
    if (!busyPort) {
      probe.close();
      ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, quint16(port)));
      busyPort = port;
    } else {
      freePort = port;
    }
  }
  ASSERT_TRUE(busyPort && freePort);
  QList<int> taken;
  for (int port = utils::kPortFirst; port <= utils::kPortLast; ++port)
    if (port != busyPort && port != freePort) taken << port;
  EXPECT_EQ(utils::getRandomPort(nullptr, taken), freePort);

  taken << freePort;
  QString error;
  EXPECT_EQ(utils::getRandomPort(&error, taken), std::nullopt);
  EXPECT_EQ(error, QStringLiteral("no free local port between 13000 and 14000"));

  for (int i = 0; i < 50; ++i) {
    const std::optional<int> port = utils::getRandomPort();
    ASSERT_TRUE(port);
    EXPECT_GE(*port, 13000);
    EXPECT_LE(*port, 14000);
  }
}

}  // namespace
