/*
 * Tests the Api client against local HTTPS peers and a refused loopback port. Racing calls send to
 * every base URL at once and return the first answer of any status. The SNI lookup tries base URLs
 * one at a time and remembers which one answered. The domains lookup fails over with fresh clients
 * and follows redirects. An empty optional result means no base URL answered in time.
 */
#include "backend/api.h"

#include "base/settings.h"
#include "support/await_task.h"
#include "support/debug_capture.h"
#include "support/free_port.h"
#include "support/https_peer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// The list and QR codes differ, so each request body can be checked for the code its endpoint must
// carry, and the logs for the absence of the list code.
const QString kListCode = QStringLiteral("list-code-0123456789abcd");
const QString kQrCode = QString(128, QLatin1Char('e'));

QString baseUrl(const HttpsPeer &peer) { return peer.url(QStringLiteral("/api/")); }
// A loopback port that refuses connections, so this base URL fails at once instead of timing out.
QString unreachable() { return QStringLiteral("https://127.0.0.1:%1/api/").arg(closedLoopbackPort()); }

Settings settingsFor(QStringList baseUrls) {
  Settings settings = Settings::builtIn();
  settings.apiBaseUrls = std::move(baseUrls);
  settings.qrAccessCode = kQrCode;
  settings.listAccessCode = kListCode;
  return settings;
}

// Short limits keep failing cases quick. Tests raise the race limit where they need to wait
// longer.
Api::Timing fast() { return Api::Timing{2000ms, 1000ms, 300ms, 300ms}; }

}  // namespace

TEST(Api, JoinsPathsWithOneSlash) {
  EXPECT_EQ(Api::endpoint(QStringLiteral("https://h/api/"), QStringLiteral("/get_qr_connect/")).toString(),
            QStringLiteral("https://h/api/get_qr_connect/"));
  // Even without a trailing slash on the base, the path is joined with exactly one slash.
  EXPECT_EQ(Api::endpoint(QStringLiteral("https://h/api"), QStringLiteral("/x/")).toString(), QStringLiteral("https://h/api/x/"));
}

TEST(Api, RaceTakesTheFastestAnswerWhateverItsStatus) {
  HttpsPeer slow, quick;
  // The slow peer sends 200 after 1.5 s and the quick one sends 500 at once. The 500 wins, because
  // any status is an answer.
  slow.setReply(QStringLiteral("/api/get_qr_connect/"), {200, R"({"key_value":"k","key_name":"n"})", "application/json", 1500ms});
  quick.setReply(QStringLiteral("/api/get_qr_connect/"), {500, "broken"});
  Api api(settingsFor({baseUrl(slow), baseUrl(quick), unreachable()}), fast());

  const auto response = awaitTask(api.getQrConnect(QStringLiteral("abc")));
  ASSERT_TRUE(response);
  ASSERT_TRUE(*response);
  EXPECT_EQ((*response)->statusCode, 500);
  EXPECT_EQ((*response)->body, "broken");
  // All jobs were started at once: the slow one had its request before the race ended.
  ASSERT_EQ(slow.count(QStringLiteral("/api/get_qr_connect/")), 1);
  const HttpsPeer::Request request = quick.requests().first();
  EXPECT_EQ(request.method, "POST");
  // The QR call posts the caller's value as qr_sec and the QR access code as secret_code.
  EXPECT_EQ(request.body, R"({"qr_sec":"abc","secret_code":")" + kQrCode.toUtf8() + R"("})");
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_TRUE(request.header("Content-Type").startsWith("application/json"));

  // The delays are reversed here: the other peer's 425 comes after 100 ms, against 600 ms for the
  // 200, so 425 is the result.
  quick.setReply(QStringLiteral("/api/new_qr_connect/"), {200, "{}", "application/json", 600ms});
  slow.setReply(QStringLiteral("/api/new_qr_connect/"), {425, "{}", "application/json", 100ms});
  const auto registered = awaitTask(api.newQrConnect(QStringLiteral("abc")));
  ASSERT_TRUE(registered && *registered);
  EXPECT_EQ((*registered)->statusCode, 425);
}

TEST(Api, EveryHttpStatusIsAnAnswer) {
  // Qt reports some statuses with errors of their own (a client error, a proxy's demand for
  // credentials, an unknown code): they are answers all the same and end the failover.
  for (const int status : {400, 401, 404, 407, 418, 425, 500, 503}) {
    SCOPED_TRACE(status);
    HttpsPeer peer;
    peer.setReply(QStringLiteral("/api/get_allowed_sni/"), {status, "no"});
    Api api(settingsFor({baseUrl(peer), unreachable()}), fast());
    const auto response = awaitTask(api.getAllowedSni());
    ASSERT_TRUE(response);
    ASSERT_TRUE(*response);
    EXPECT_EQ((*response)->statusCode, status);
    EXPECT_EQ((*response)->body, "no");
  }
}

TEST(Api, RaceGivesNothingWhenNoBaseUrlAnswersInTime) {
  Api::Timing patient = fast();
  patient.race = 5000ms;
  // With every base URL refused, the race ends as soon as the last failure arrives, well before
  // its 5 s limit.
  Api failing(settingsFor({unreachable(), unreachable(), unreachable()}), patient);
  QElapsedTimer clock;
  clock.start();
  const auto none = awaitTask(failing.newQrConnect(QStringLiteral("q")));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_LT(clock.elapsed(), 4000);  // all three refused: nothing more can come, no need to wait

  HttpsPeer peer;
  peer.setReply(QStringLiteral("/api/get_qr_connect/"), {200, "{}", "application/json", 10s});
  Api::Timing timing = fast();
  timing.race = 300ms;
  // Three URLs on one peer that answers only after 10 s. The race gives up at 300 ms, yet each URL
  // still got its request.
  Api slow(settingsFor({baseUrl(peer), baseUrl(peer), baseUrl(peer)}), timing);
  clock.restart();
  const auto late = awaitTask(slow.getQrConnect(QStringLiteral("q")));
  ASSERT_TRUE(late);
  EXPECT_FALSE(*late);
  EXPECT_GE(clock.elapsed(), 200);  // it waited for its limit (timers may fire a little early)
  EXPECT_EQ(peer.count(QStringLiteral("/api/get_qr_connect/")), 3);
}

TEST(Api, AnAbortEndsTheRaceAtOnceAndLaterRacesSendNothing) {
  HttpsPeer peer;
  peer.setReply(QStringLiteral("/api/get_qr_connect/"), {425, "{}", "application/json", 30s});
  Api::Timing patient = fast();
  patient.race = 30000ms;
  Api api(settingsFor({baseUrl(peer), baseUrl(peer), unreachable()}), patient);
  HttpAbort abort;
  // Aborted once both questions are with the back-end, which would keep them for half a minute.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    if (peer.count(QStringLiteral("/api/get_qr_connect/")) == 2) abort.abort();
  });
  poll.start(5);
  // The 10 s wait is far below the peer's 30 s delay, so returning at all shows the abort ended
  // the race.
  const auto aborted = awaitTask(api.getQrConnect(QStringLiteral("q"), &abort), 10s);
  ASSERT_TRUE(aborted);
  EXPECT_FALSE(*aborted);

  // The same abort object stays aborted, so this later race returns empty without sending
  // anything.
  const auto after = awaitTask(api.newQrConnect(QStringLiteral("q"), &abort), 10s);
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);
  EXPECT_EQ(peer.count(QStringLiteral("/api/new_qr_connect/")), 0);
}

TEST(Api, SniFailsOverOnOneClientAndStopsAtTheFirstAnswer) {
  HttpsPeer silent, failing, good;
  const QString path = QStringLiteral("/api/get_allowed_sni/");
  silent.setReply(path, {200, R"({"snis":["never"]})", "application/json", 10s});
  failing.setReply(path, {500, "down"});
  good.setReply(path, {200, R"({"snis":["a"]})"});
  DebugCapture capture;

  Api api(settingsFor({baseUrl(silent), baseUrl(failing), baseUrl(good)}), fast());
  // Before any call, the list client points at the first base URL.
  EXPECT_EQ(api.listClientBaseUrl(), QUrl(baseUrl(silent)));
  const auto response = awaitTask(api.getAllowedSni());
  ASSERT_TRUE(response && *response);
  EXPECT_EQ((*response)->statusCode, 500);  // an answer of any status ends the failover
  // The index stops at 1, the URL that answered, so the good peer is never asked. In the
  // all-refused case below it runs to 3, the number of base URLs.
  EXPECT_EQ(api.baseUrlIndex(), 1);
  EXPECT_EQ(api.listClientBaseUrl(), QUrl(baseUrl(failing)));
  EXPECT_EQ(good.count(path), 0);
  EXPECT_EQ(failing.requests().first().body, R"({"secret_code":")" + kListCode.toUtf8() + R"("})");
  // Here exactly one debug line is expected, the response. The all-refused case logs three lines,
  // and none of them may contain the list access code.
  ASSERT_EQ(capture.lines().size(), 1);
  EXPECT_TRUE(capture.lines().first().startsWith(QStringLiteral("SNIS RESPONSE: "))) << capture.lines().first().toStdString();

  capture.clear();
  Api none(settingsFor({unreachable(), unreachable(), unreachable()}), fast());
  const auto nothing = awaitTask(none.getAllowedSni());
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);
  EXPECT_EQ(none.baseUrlIndex(), 3);
  EXPECT_EQ(capture.lines().size(), 3);
  for (const QString &line : capture.lines()) EXPECT_FALSE(line.contains(kListCode));
}

TEST(Api, DomainsFailOverWithFreshClientsAndFollowRedirects) {
  HttpsPeer slow, moved;
  const QString path = QStringLiteral("/api/get_allowed_domain/");
  slow.setReply(path, {200, R"({"domains":["never"]})", "application/json", 10s});
  // The 302 points to a path on the same peer, and the lookup follows it to the 200 body.
  moved.setReply(path, {302, {}, "text/plain", 0ms, {{"Location", "/api/v2/domains"}}});
  moved.setReply(QStringLiteral("/api/v2/domains"), {200, R"({"domains":["a"]})"});

  // The silent peer gets one request and is left after the 300 ms limit. The redirected peer then
  // supplies the answer.
  const auto response = awaitTask(Api::getAllowedDomains({baseUrl(slow), baseUrl(moved), unreachable()}, kListCode, 300ms));
  ASSERT_TRUE(response && *response);
  EXPECT_EQ((*response)->statusCode, 200);
  EXPECT_EQ((*response)->body, R"({"domains":["a"]})");
  EXPECT_EQ(slow.count(path), 1);

  const auto none = awaitTask(Api::getAllowedDomains({unreachable(), unreachable(), unreachable()}, kListCode, 300ms));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}
