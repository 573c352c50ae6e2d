/*
 * Tests version records and the version provider against a local HTTPS peer on the admin base URL.
 * The fromJson table checks that each key is validated in a fixed order and that only the first
 * bad key is logged. The provider tests build a fresh provider and wait for the changed signal
 * that ends its first check. They then read the derived facts, the kept or cleared records, the
 * request sent, the stored beta wish and the behaviour after dispose. Preferences live in a
 * temporary folder, so stored values do not carry over between runs.
 */
#include "backend/app_version_provider.h"
#include "base/preferences.h"
#include "base/settings.h"
#include "backend/app_version.h"
#include "support/await_task.h"
#include "support/debug_capture.h"
#include "support/https_peer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <optional>

using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

// Expected verbatim in the X-App-Secret header.
const QString kSecret = QStringLiteral("TestAdminCode0123456789abcdefghijklmnopq");
const char *const kPath = "/api/app_version/check";

// A complete record; `changes` overrides or (with a discarded value) removes keys.
json record(json changes = json::object()) {
  json r = {{"version", "1.4.24"},    {"os", "windows"},       {"download_urls", {"https://dl.example.invalid/a.exe"}},
            {"is_stable", true},      {"has_beta", false},     {"is_beta", false},
            {"is_forbidden", false},  {"is_undesired", false}, {"is_deprecated", false},
            {"user_message", nullptr}};
  // A discarded value marks a key for removal. Null cannot serve as that marker, because null is
  // itself a value under test for user_message.
  for (const auto &[key, value] : changes.items()) {
    if (value.is_discarded())
      r.erase(key);
    else
      r[key] = value;
  }
  return r;
}

json removed() { return json(json::value_t::discarded); }

TEST(AppVersion, FromJsonChecksEveryKeyInOrder) {
  struct Case {
    const char *name;
    json value;
    bool present;
    const char *error;  // the reason in the debug line, when absent
  };
  // user_message may be missing, null or text, but not a number. is_deprecated is required. sha256
  // is optional but must be a list of texts when present. With "os" and "is_beta" both bad, only
  // "os" is reported.
  const Case cases[] = {
      {"complete", record(), true, ""},
      {"user_message missing", record({{"user_message", removed()}}), true, ""},
      {"user_message a text", record({{"user_message", "hello"}}), true, ""},
      {"user_message a number", record({{"user_message", 3}}), false, "\"user_message\" is not a text"},
      {"is_deprecated missing", record({{"is_deprecated", removed()}}), false, "\"is_deprecated\" is missing"},
      {"version a number", record({{"version", 1}}), false, "\"version\" is not a text"},
      {"first failure wins", record({{"os", 1}, {"is_beta", "yes"}}), false, "\"os\" is not a text"},
      {"a link that is not a text", record({{"download_urls", {"a", 1}}}), false,
       "\"download_urls\" is not a list of texts"},
      {"is_forbidden a text", record({{"is_forbidden", "true"}}), false, "\"is_forbidden\" is not a boolean"},
      {"digests", record({{"sha256", {"ab"}}}), true, ""},
      {"digests not a list", record({{"sha256", "ab"}}), false, "\"sha256\" is not a list of texts"},
      {"not an object", json::array(), false, "not a JSON object"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DebugCapture debug;
    const std::optional<AppVersion> version = AppVersion::fromJson(c.value);
    EXPECT_EQ(version.has_value(), c.present);
    if (c.present) {
      EXPECT_TRUE(debug.lines().isEmpty());
    } else {
      // A rejected record logs exactly one line: the ERROR prefix followed by the reason.
      EXPECT_EQ(debug.lines(),
                QStringList{QStringLiteral("ERROR: AppVersion.fromJson: ") + QString::fromUtf8(c.error)});
    }
  }

  DebugCapture debug;
  // A JSON null gives no record and no log line, unlike an array.
  EXPECT_FALSE(AppVersion::fromJson(json(nullptr)));
  EXPECT_TRUE(debug.lines().isEmpty());

  const auto version = AppVersion::fromJson(record({{"download_urls", {"u1", "u2"}},
                                                    {"sha256", {"d1"}},
                                                    {"is_beta", true},
                                                    {"has_beta", true},
                                                    {"is_forbidden", true}}));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->downloadUrls, QStringList({"u1", "u2"}));
  EXPECT_TRUE(version->isStable && version->isBeta && version->hasBeta && version->isForbidden);
  // The first link pairs the first download URL with the first sha256 entry. An empty download
  // list gives no link.
  ASSERT_TRUE(version->firstLink());
  EXPECT_EQ(version->firstLink()->url, QStringLiteral("u1"));
  EXPECT_EQ(version->firstLink()->sha256, QStringLiteral("d1"));
  EXPECT_FALSE(AppVersion::fromJson(record({{"download_urls", json::array()}}))->firstLink());
}

class AppVersionProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings = Settings::builtIn();
    settings.adminApiBaseUrl = peer.url(QStringLiteral("/api"));
    settings.adminAccessCode = kSecret;
  }

  // JSON bodies are sent as application/json with an optional delay. The byte overload serves
  // empty or non-JSON answers.
  void answer(int status, const json &body, std::chrono::milliseconds delay = 0ms) {
    peer.setReply(QString::fromLatin1(kPath),
                  {status, QByteArray::fromStdString(body.dump()), "application/json", delay});
  }
  void answer(int status, const QByteArray &body) { peer.setReply(QString::fromLatin1(kPath), {status, body}); }

  // A provider whose first check has ended.
  std::unique_ptr<AppVersionProvider> checked(AppVersionProvider::Timing timing = {1h, 2s}) {
    auto provider = std::make_unique<AppVersionProvider>(settings, preferences, timing);
    provider->start();
    QSignalSpy changed(provider.get(), &AppVersionProvider::changed);
    // The first changed signal marks the end of the start-up check. The default timing of 1 h
    // period and 2 s answer limit keeps the timer from checking again during the test.
    EXPECT_TRUE(changed.wait(5000));
    return provider;
  }

  HttpsPeer peer;
  QTemporaryDir dir;
  Preferences preferences{dir.path()};
  Settings settings;
};

TEST_F(AppVersionProviderTest, TheFactsFollowTheAnswer) {
  struct Case {
    const char *name;
    json body;
    bool wantsBeta;
    bool optionalUpdate, forbidden, reverseToStable;
  };
  const json forbidden = record({{"is_forbidden", true}});
  const json beta = record({{"is_beta", true}, {"is_stable", false}});
  const json currentWithBeta = record({{"has_beta", true}});
  // The table encodes these rules. A new build is an optional update only if it is stable, or if
  // it is a beta the user wants while the running build has has_beta. A forbidden running build is
  // reported only when such an update exists. Return to stable needs a running beta and an old
  // record. Each of these facts also needs a link. A new record that fails validation, or a
  // missing current record, gives no facts.
  const Case cases[] = {
      {"stable update",
       {{"current_version", record()}, {"new_version", record()}, {"old_version", nullptr}},
       false,
       true,
       false,
       false},
      {"stable update without a link, build forbidden",
       {{"current_version", forbidden}, {"new_version", record({{"download_urls", json::array()}})}},
       false,
       false,
       false,
       false},
      {"forbidden without a new build",
       {{"current_version", forbidden}, {"new_version", nullptr}},
       false,
       false,
       false,
       false},
      {"forbidden with a new build",
       {{"current_version", forbidden}, {"new_version", record()}},
       false,
       true,
       true,
       false},
      {"beta offered, betas not wanted",
       {{"current_version", currentWithBeta}, {"new_version", beta}},
       false,
       false,
       false,
       false},
      {"beta offered, betas wanted",
       {{"current_version", currentWithBeta}, {"new_version", beta}},
       true,
       true,
       false,
       false},
      {"beta offered, no beta beside the running build",
       {{"current_version", record()}, {"new_version", beta}},
       true,
       false,
       false,
       false},
      {"beta and stable",
       {{"current_version", record()}, {"new_version", record({{"is_beta", true}})}},
       false,
       true,
       false,
       false},
      {"new build lacks is_deprecated",
       {{"current_version", forbidden}, {"new_version", record({{"is_deprecated", removed()}})}},
       false,
       false,
       false,
       false},
      {"new build's version a number",
       {{"current_version", record()}, {"new_version", record({{"version", 124}})}},
       false,
       false,
       false,
       false},
      {"no current build", {{"new_version", record()}, {"old_version", record()}}, true, false, false, false},
      {"return to stable",
       {{"current_version", record({{"is_beta", true}})}, {"old_version", record()}},
       false,
       false,
       false,
       true},
      {"return to stable without a link",
       {{"current_version", record({{"is_beta", true}})}, {"old_version", record({{"download_urls", json::array()}})}},
       false,
       false,
       false,
       false},
  };
  // Each case gets a new provider, so it reads the beta wish written just before at start.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    preferences.writeIsReceiveBetaVersion(c.wantsBeta);
    answer(200, c.body);
    auto provider = checked();
    EXPECT_EQ(provider->isReceiveBetaVersion(), c.wantsBeta);
    EXPECT_EQ(provider->hasOptionalUpdate(), c.optionalUpdate);
    EXPECT_EQ(provider->isForbiddenVersion(), c.forbidden);
    EXPECT_EQ(provider->hasReverseToStable(), c.reverseToStable);
  }
}

TEST_F(AppVersionProviderTest, RecordsAreReplacedOn200KeptOnOther2xxAndClearedOnFailure) {
  const json good = {
      {"current_version", record({{"is_beta", true}})}, {"new_version", record()}, {"old_version", record()}};
  struct Case {
    const char *name;
    std::function<void()> set;
    bool kept;
    const char *consoleError;
  };
  const Case cases[] = {
      {"status 204", [&] { answer(204, QByteArray()); }, true, nullptr},
      {"status 202 with a body",
       [&] {
         answer(202, json{{"current_version", nullptr}});
       },
       true, nullptr},
      {"status 404", [&] { answer(404, QByteArray("missing")); }, false, "status 404"},
      {"status 500", [&] { answer(500, QByteArray("broken")); }, false, "status 500"},
      {"a record that is a number",
       [&] {
         answer(200, json{{"current_version", 5}});
       },
       false, "\"current_version\" is neither an object nor null"},
      {"not JSON", [&] { answer(200, QByteArray("<html>")); }, false, "the answer is not a JSON object"},
      {"no answer in time", [&] { answer(200, good, 5s); }, false, "no answer within"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with all three records filled and both facts true. The current beta with an
    // old record gives return to stable, and the stable new record gives an optional update. The
    // 300 ms answer limit is what the 5 s delayed case exceeds.
    answer(200, good);
    auto provider = checked({1h, 300ms});
    ASSERT_TRUE(provider->currentVersion() && provider->newVersion() && provider->oldVersion());
    c.set();
    QSignalSpy changed(provider.get(), &AppVersionProvider::changed);

    ASSERT_TRUE(awaitTask(provider->checkAppVersion()));

    // Every outcome, kept or cleared, emits changed exactly once.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(provider->currentVersion().has_value(), c.kept);
    EXPECT_EQ(provider->newVersion().has_value(), c.kept);
    EXPECT_EQ(provider->oldVersion().has_value(), c.kept);
    EXPECT_EQ(provider->hasOptionalUpdate(), c.kept);
    EXPECT_EQ(provider->hasReverseToStable(), c.kept);
  }
}

TEST_F(AppVersionProviderTest, TheRequestNamesThisBuildSystemAndLanguage) {
  struct Case {
    std::optional<QString> locale;
    const char *lang;
  };
  // Only the exact text "English" maps to "en". Russian, a missing preference and lowercase
  // "english" all send "ru".
  const Case cases[] = {
      {QStringLiteral("English"), "en"},
      {QStringLiteral("Русский"), "ru"},
      {std::nullopt, "ru"},
      {QStringLiteral("english"), "ru"},
  };
  answer(200, json::object());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lang);
    if (c.locale)
      preferences.writeLocale(*c.locale);
    else
      preferences.remove(Preferences::kLocale);
    // Clearing makes the single counted request this provider's first check.
    peer.clearRequests();
    auto provider = checked();

    const auto requests = peer.requests(QString::fromLatin1(kPath));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().method, "POST");
    EXPECT_EQ(requests.first().header("X-App-Secret"), kSecret.toUtf8());
    EXPECT_EQ(requests.first().header("Content-Type"), "application/json");
    // The client asks for the installer of the system it runs on.
    EXPECT_EQ(requests.first().body, QByteArray(R"({"os":"linux","version":"1.4.23","lang":")") + c.lang + R"("})");
  }
}

TEST_F(AppVersionProviderTest, TheBetaWishIsStoredAndShowsAtOnce) {
  answer(200, {{"current_version", record({{"has_beta", true}})},
               {"new_version", record({{"is_beta", true}, {"is_stable", false}})}});
  preferences.setString(Preferences::kIsReceiveBetaVersion, QStringLiteral("TRUE"));  // reads as false
  auto provider = checked();
  EXPECT_FALSE(provider->isReceiveBetaVersion());
  EXPECT_FALSE(provider->hasOptionalUpdate());
  QSignalSpy changed(provider.get(), &AppVersionProvider::changed);

  // Turning the wish on recomputes the facts at once, without waiting for another check, and
  // stores lowercase "true". Repeating the same value emits nothing, so changed counts only real
  // changes.
  provider->changeIsReseiveBetaVersion(true);
  EXPECT_TRUE(provider->hasOptionalUpdate());
  EXPECT_EQ(preferences.getString(Preferences::kIsReceiveBetaVersion), QStringLiteral("true"));
  provider->changeIsReseiveBetaVersion(true);
  EXPECT_EQ(changed.size(), 1);

  provider->changeIsReseiveBetaVersion(false);
  EXPECT_FALSE(provider->hasOptionalUpdate());
  EXPECT_EQ(preferences.getString(Preferences::kIsReceiveBetaVersion), QStringLiteral("false"));
  EXPECT_EQ(changed.size(), 2);
}

TEST_F(AppVersionProviderTest, TheTimerChecksAgainUntilDisposed) {
  answer(200, json::object());
  // A 100 ms period with a 2 s answer limit. Three requests within ten seconds show the timer
  // repeats.
  AppVersionProvider provider(settings, preferences, {100ms, 2s});
  provider.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.count(QString::fromLatin1(kPath)) >= 3; }, 10000));

  // A check under way when the provider is disposed ends without a word, and while it is slowly
  // answered (several periods), the timer sends nothing more: at most a tick already on its way
  // and our own check arrive.
  answer(200, json::object(), 600ms);
  QSignalSpy changed(&provider, &AppVersionProvider::changed);
  provider.dispose();
  const int requestsAtDispose = peer.count(QString::fromLatin1(kPath));
  // After dispose, the check still completes its task. Like the beta change below, it emits no
  // changed signal.
  EXPECT_TRUE(awaitTask(provider.checkAppVersion()));
  provider.changeIsReseiveBetaVersion(!provider.isReceiveBetaVersion());
  EXPECT_EQ(changed.size(), 0);
  EXPECT_TRUE(provider.isDisposed());
  EXPECT_LE(peer.count(QString::fromLatin1(kPath)), requestsAtDispose + 2);
}

}  // namespace
