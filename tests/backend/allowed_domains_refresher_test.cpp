/*
 * Tests the allowed-domains refresh against a local HTTPS peer. A table drives the static fetch
 * through good, malformed and failing answers and checks the shared domain list after each one. A
 * second test runs the refresher object and counts its requests. Both tests empty the shared list
 * at the end, because it outlives each test.
 */
#include "backend/allowed_domains_refresher.h"

#include "base/allowed_domains.h"

#include "base/settings.h"
#include "support/await_task.h"
#include "support/debug_capture.h"
#include "support/https_peer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
const QString kPath = QStringLiteral("/api/get_allowed_domain/");
}

TEST(AllowedDomains, RefreshReplacesOrEmptiesTheList) {
  struct Case {
    HttpsPeer::Reply reply;
    QStringList domains;
  };
  // Only the first case keeps names: spaces and control characters are stripped in and around each
  // name, and case is kept. Any other case, including a non-text entry and status 500, empties the
  // list.
  const Case cases[] = {
      {{200, "{\"domains\":[\" a.Example \",\"b\\t.ex\\nample\",\"\\u00a0c.example\"]}"},
       {QStringLiteral("a.Example"), QStringLiteral("b.example"), QStringLiteral("c.example")}},
      {{200, R"({"other":[]})"}, {}},
      {{200, R"({"domains":["a",1]})"}, {}},
      {{200, R"(["a"])"}, {}},
      {{200, "not json"}, {}},
      {{500, R"({"domains":["a"]})"}, {}},
  };
  HttpsPeer peer;
  const QStringList baseUrls(3, peer.url(QStringLiteral("/api/")));
  DebugCapture capture;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply.body.toStdString());
    // The list is seeded with a stale name, so an empty expectation proves it was emptied rather
    // than left untouched.
    AllowedDomains::setDomains({QStringLiteral("stale.example")});
    capture.clear();
    peer.setReply(kPath, c.reply);
    ASSERT_TRUE(awaitTask(AllowedDomainsRefresher::_getAllowedDomains(baseUrls, QStringLiteral("code"), 2000ms)));
    EXPECT_EQ(AllowedDomains::domains(), c.domains);
    // The "domains test: [" line appears only when the refreshed list is not empty.
    EXPECT_EQ(capture.contains(QStringLiteral("domains test: [")), !c.domains.isEmpty());
  }
  EXPECT_TRUE(capture.lines().isEmpty());
  AllowedDomains::setDomains({});
}

TEST(AllowedDomains, RefresherRunsAtOnceAndThenPeriodically) {
  HttpsPeer peer;
  peer.setReply(kPath, {200, R"({"domains":["kelmo.example"]})"});
  Settings settings = Settings::builtIn();
  settings.apiBaseUrls = QStringList(3, peer.url(QStringLiteral("/api/")));
  AllowedDomains::setDomains({});
  {
    AllowedDomainsRefresher refresher(settings, {50ms, 2000ms});
    refresher.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return AllowedDomains::domains() == QStringList{QStringLiteral("kelmo.example")}; }, 5000));
    // Three or more requests show the refresher repeats after its first run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.count(kPath) >= 3; }, 5000));
  }
  AllowedDomains::setDomains({});
}
