#include "backend/links_provider.h"
#include "base/settings.h"
#include "support/debug_capture.h"
#include "support/https_peer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <optional>

using namespace std::chrono_literals;

namespace {

const QString kSecret = QStringLiteral("TestAdminCode0123456789abcdefghijklmnopq");

class LinksProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = Settings::builtIn();
    settings.adminApiBaseUrl = peer.url(QStringLiteral("/api"));
    settings.adminAccessCode = kSecret;
  }

  QString defaultOf(const QString &key) const { return settings.defaultLinks.value(key); }

  HttpsPeer peer;
  Settings settings;
  // Long enough that only the first refresh runs in a test that does not ask for more.
  LinksProvider::Timing timing{1h, 2s};
};

TEST_F(LinksProviderTest, StartsWithTheDefaultsOfTheSettings) {
  peer.setReply(QStringLiteral("/api/app_links"), {200, "{}", "application/json", 10s});
  LinksProvider links(settings, timing);
  links.start();
  for (const QString &key : LinksProvider::slotKeys()) EXPECT_EQ(links.value(key), defaultOf(key)) << key.toStdString();
  EXPECT_EQ(links.faqLink(), defaultOf(QStringLiteral("faq_link")));
  EXPECT_EQ(links.botLink(), defaultOf(QStringLiteral("bot_link")));
  EXPECT_EQ(LinksProvider::slotKeys().size(), 10);
}

TEST_F(LinksProviderTest, EachAnswerSetsTheSlotsAsItsTableSays) {
  struct Case {
    const char *name;
    HttpsPeer::Reply reply;
    QMap<QString, QString> changedSlots;  // slots that differ from their defaults afterwards
    QString debugLine;
  };
  const Case cases[] = {
      {"only faq_link",
       {200, R"({"faq_link":"https://faq.example.invalid/new"})", "application/json"},
       {{"faq_link", "https://faq.example.invalid/new"}},
       "Links updated successfully from API"},
      {"every slot and an unknown key",
       {200,
        R"({"bot_link":"b","email":"e","support_link":"s","site_link":"w","login_lk":"l","tgk_link":"t",
            "privacy_policy":"p","conditions":"c","faq_link":"f","buy_link":"u","other":1})",
        "application/json"},
       {{"bot_link", "b"},
        {"email", "e"},
        {"support_link", "s"},
        {"site_link", "w"},
        {"login_lk", "l"},
        {"tgk_link", "t"},
        {"privacy_policy", "p"},
        {"conditions", "c"},
        {"faq_link", "f"},
        {"buy_link", "u"}},
       "Links updated successfully from API"},
      {"null and an empty text",
       {200, R"({"faq_link":null,"buy_link":""})", "application/json"},
       {{"buy_link", ""}},
       "Links updated successfully from API"},
      {"bot_link a number",
       {200, R"({"faq_link":"https://faq.example.invalid/new","bot_link":5})", "application/json"},
       {},
       "ERROR: Links._getLinks: "},
      {"not an object", {200, "[1,2]", "application/json"}, {}, "ERROR: Links._getLinks: "},
      {"status 204", {204, ""}, {}, "Failed to fetch links: status 204"},
      {"status 200 without a body", {200, ""}, {}, "Failed to fetch links: status 200"},
      {"status 500", {500, R"({"faq_link":"x"})", "application/json"}, {}, "ERROR: Links._getLinks: status 500"},
      {"no answer in time", {200, R"({"faq_link":"x"})", "application/json", 5s}, {}, "ERROR: Links._getLinks: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DebugCapture debug;
    peer.clearRequests();
    peer.setReply(QStringLiteral("/api/app_links"), c.reply);
    LinksProvider links(settings, {1h, 300ms});
    links.start();
    QSignalSpy changed(&links, &LinksProvider::changed);

    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(changed.size(), 1);
    for (const QString &key : LinksProvider::slotKeys())
      EXPECT_EQ(links.value(key), c.changedSlots.value(key, defaultOf(key))) << key.toStdString();
    EXPECT_TRUE(debug.contains(QStringLiteral("Fetching links from API...")));
    EXPECT_TRUE(debug.contains(c.debugLine)) << debug.lines().join('\n').toStdString();
    EXPECT_EQ(debug.contains(QStringLiteral("Links reset to default values")), c.changedSlots.isEmpty());
    EXPECT_FALSE(debug.lines().join('\n').contains(kSecret));

    const auto requests = peer.requests(QStringLiteral("/api/app_links"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().method, "GET");
    EXPECT_EQ(requests.first().header("X-App-Secret"), kSecret.toUtf8());
    EXPECT_EQ(requests.first().header("Content-Type"), "application/json");
  }
}

TEST_F(LinksProviderTest, TheTimerRefreshesAndAFailureAfterAnAnswerRestoresTheDefaults) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  peer.setHandler(QStringLiteral("/api/app_links"), [calls](const HttpsPeer::Request &) {
    return ++*calls == 1
               ? HttpsPeer::Reply{200, R"({"faq_link":"https://faq.example.invalid/new"})", "application/json"}
               : HttpsPeer::Reply{503, "down"};
  });
  LinksProvider links(settings, {50ms, 2s});
  links.start();
  QSignalSpy changed(&links, &LinksProvider::changed);
  std::optional<QString> faqAfterFirst;
  QObject::connect(&links, &LinksProvider::changed, [&] {
    if (!faqAfterFirst) faqAfterFirst = links.faqLink();
  });

  ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() >= 3; }, 10000));
  EXPECT_EQ(faqAfterFirst, QStringLiteral("https://faq.example.invalid/new"));
  EXPECT_EQ(links.faqLink(), defaultOf(QStringLiteral("faq_link")));
  EXPECT_GE(peer.count(QStringLiteral("/api/app_links")), 3);
}

}  // namespace
