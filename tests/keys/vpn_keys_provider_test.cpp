#include "keys/vpn_keys_provider.h"

#include "base/log.h"
#include "base/preferences.h"
#include "base/allowed_domains.h"
#include "keys/vpn_key.h"
#include "support/await_task.h"
#include "support/https_peer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace std::chrono_literals;

namespace {

QString link(const QString &title) {
  return QStringLiteral("vless://5a5a5a5a-0000-4000-8000-000000000001@h.example:443?security=tls&type=tcp#") + title;
}
QString base64(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// A store that keeps what its file held after each write.
class WatchedPreferences : public Preferences {
 public:
  using Preferences::Preferences;
  QList<Json> writes;

 protected:
  bool save() override {
    const bool saved = Preferences::save();
    QFile file(filePath());
    if (file.open(QIODevice::ReadOnly)) writes.append(Json::parse(file.readAll().toStdString()));
    return saved;
  }
};

class VpnKeysProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::reset();
    Log::setDocumentsFolder(documents.path());
    Log::initFile();
    // Links on the loopback peer are not the service's own: they are fetched from the peer itself.
    AllowedDomains::setDomains({QStringLiteral("kelmo.example")});
    extract.subscriptionMirrorHosts = QStringList(10, QStringLiteral("localhost"));
    extract.attemptLimit = 2000ms;
  }
  void TearDown() override {
    AllowedDomains::setDomains({});
    Log::reset();
    Log::setDocumentsFolder({});
  }

  std::unique_ptr<VpnKeysProvider> make(VpnKeysProvider::Timing timing = {1h, 1h}) {
    auto provider = std::make_unique<VpnKeysProvider>(preferences, extract, timing);
    EXPECT_TRUE(QTest::qWaitFor([&] { return provider->isLoaded(); }, 10000));
    return provider;
  }
  // A subscription key as a fresh extraction would give it.
  VpnKeyPtr subscription(const QString &path, const QString &title, int entries = 1) {
    QStringList links;
    for (int i = 0; i < entries; ++i) links.append(link(title + QString::number(i)));
    auto key = VpnKeyNew::extractFromText(links.join(QLatin1Char('\n')), peer.url(path));
    key->title = title;
    return std::make_shared<VpnKeyNew>(std::move(*key));
  }
  VpnKeyPtr pasted(const QString &title) {
    auto key = VpnKeyNew::extractFromText(link(title), std::nullopt);
    key->title = title;
    return std::make_shared<VpnKeyNew>(std::move(*key));
  }
  QStringList titles(const VpnKeysProvider &provider) const {
    QStringList out;
    for (const VpnKeyPtr &key : provider.vpnKeys()) out.append(key->title);
    return out;
  }
  QStringList storedTitles() {
    Preferences fresh(data.path());
    QStringList out;
    const auto text = fresh.getString(Preferences::kVpnKeysNew);
    if (!text) return out;
    for (const Json &key : Json::parse(text->toStdString())) out.append(QString::fromStdString(key.at("title").get<std::string>()));
    return out;
  }
  QStringList logMessages() const {
    QFile file(documents.filePath(QStringLiteral("kelmovpn.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
      out.append(line.section(QStringLiteral(" Message: "), 1).chopped(1));
    }
    return out;
  }
  bool waitForLog(const QString &message) {
    return QTest::qWaitFor([&] { return logMessages().contains(message); }, 10000);
  }
  void serve(const QString &path, const QStringList &titles, std::chrono::milliseconds delay = 0ms) {
    QStringList links;
    for (const QString &t : titles) links.append(link(t));
    HttpsPeer::Reply reply{200, base64(links.join(QLatin1Char('\n'))).toUtf8()};
    reply.delay = delay;
    peer.setReply(path, reply);
  }

  QTemporaryDir data, documents;
  Preferences preferences{data.path()};
  VpnKeyNew::ExtractOptions extract;
  HttpsPeer peer;
};

}  // namespace

TEST_F(VpnKeysProviderTest, OperationsChangeNotifyAndSaveTheWholeList) {
  auto provider = make();
  QSignalSpy changed(provider.get(), &VpnKeysProvider::changed);

  EXPECT_TRUE(provider->addKey(subscription(QStringLiteral("/a"), QStringLiteral("A"))));
  EXPECT_FALSE(provider->addKey(subscription(QStringLiteral("/a"), QStringLiteral("A again"))));
  EXPECT_TRUE(provider->addKey(subscription(QStringLiteral("/A"), QStringLiteral("A in capitals"))));
  EXPECT_TRUE(provider->addKey(pasted(QStringLiteral("P"))));
  EXPECT_TRUE(provider->addKey(pasted(QStringLiteral("P"))));
  EXPECT_EQ(changed.size(), 4);
  EXPECT_EQ(storedTitles(), (QStringList{QStringLiteral("A"), QStringLiteral("A in capitals"), QStringLiteral("P"), QStringLiteral("P")}));

  auto edited = std::make_shared<VpnKeyNew>(*provider->vpnKeys().at(1));
  edited->title = QStringLiteral("B");
  provider->changeKey(edited);
  EXPECT_EQ(provider->vpnKeys().at(1), edited);
  provider->changeKey(pasted(QStringLiteral("unknown")));
  provider->deleteKey(*pasted(QStringLiteral("unknown")));
  EXPECT_EQ(changed.size(), 5);  // nothing for keys that are not listed
  provider->deleteKey(*provider->vpnKeys().at(2));
  EXPECT_EQ(changed.size(), 6);
  const QStringList expected{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("P")};
  EXPECT_EQ(titles(*provider), expected);
  EXPECT_EQ(storedTitles(), expected);

  // The next start reads the same list back, in order.
  const Json before = provider->vpnKeys().at(0)->toJson();
  provider.reset();
  Preferences reopened(data.path());
  VpnKeysProvider again(reopened, extract, {1h, 1h});
  ASSERT_TRUE(QTest::qWaitFor([&] { return again.isLoaded(); }, 10000));
  EXPECT_EQ(titles(again), expected);
  EXPECT_EQ(again.vpnKeys().at(0)->toJson(), before);
}

TEST_F(VpnKeysProviderTest, LegacyKeysAreMigratedFirstAndTheirEntryRemoved) {
  serve(QStringLiteral("/legacy"), {QStringLiteral("L1"), QStringLiteral("L2")});
  Json legacy = Json::array();
  auto record = [](const QString &title, const QString &access, const QString &base64Body = {}) {
    Json r = {{"id", "old-id"}, {"title", title.toStdString()}, {"access", access.toStdString()}, {"initIsAuto", "true"}};
    if (!base64Body.isEmpty()) r["base64"] = base64Body.toStdString();
    return r;
  };
  legacy.push_back(record(QStringLiteral("pasted"), link(QStringLiteral("x"))));
  legacy.push_back(record(QStringLiteral("subscription"), peer.url(QStringLiteral("/legacy"))));
  legacy.push_back(record(QStringLiteral("from base64"), peer.url(QStringLiteral("/gone")), base64(link(QStringLiteral("y")))));
  legacy.push_back(record(QStringLiteral("lost"), peer.url(QStringLiteral("/gone")), QStringLiteral("not base64")));
  legacy.push_back(7);
  legacy.push_back(Json{{"title", "no access"}});
  Json stored = Json::array();
  stored.push_back(pasted(QStringLiteral("newer"))->toJson());
  ASSERT_TRUE(preferences.getInstance());
  preferences.setString(Preferences::kVpnKeysLegacy, QString::fromStdString(legacy.dump()));
  preferences.setString(Preferences::kVpnKeysNew, QString::fromStdString(stored.dump()));

  VpnKeysProvider provider(preferences, extract, {1h, 1h});
  EXPECT_TRUE(provider.isMigrating());
  ASSERT_TRUE(QTest::qWaitFor([&] { return provider.isLoaded(); }, 20000));
  EXPECT_FALSE(provider.isMigrating());
  const QStringList expected{QStringLiteral("pasted"), QStringLiteral("subscription"), QStringLiteral("from base64"),
                             QStringLiteral("newer")};
  EXPECT_EQ(titles(provider), expected);
  EXPECT_EQ(provider.vpnKeys().at(1)->vlessStatics.size(), 2);
  EXPECT_EQ(provider.vpnKeys().at(1)->subscriptionLink, peer.url(QStringLiteral("/legacy")));
  EXPECT_NE(provider.vpnKeys().at(0)->id, QStringLiteral("old-id"));
  EXPECT_EQ(storedTitles(), expected);
  Preferences reopened(data.path());
  EXPECT_FALSE(reopened.getString(Preferences::kVpnKeysLegacy));
}

TEST_F(VpnKeysProviderTest, MigrationNeverLeavesTheStoreHoldingLessThanTheUserHad) {
  serve(QStringLiteral("/legacy"), {QStringLiteral("L1"), QStringLiteral("L2")}, 100ms);
  Json legacy = Json::array();
  legacy.push_back({{"title", "pasted"}, {"access", link(QStringLiteral("x")).toStdString()}});
  legacy.push_back({{"title", "subscription"}, {"access", peer.url(QStringLiteral("/legacy")).toStdString()}});
  Json stored = Json::array();
  stored.push_back(pasted(QStringLiteral("newer"))->toJson());
  ASSERT_TRUE(preferences.getInstance());
  preferences.setString(Preferences::kVpnKeysLegacy, QString::fromStdString(legacy.dump()));
  preferences.setString(Preferences::kVpnKeysNew, QString::fromStdString(stored.dump()));

  // Every state the file passes through is one a kill could leave behind.
  WatchedPreferences watched(data.path());
  VpnKeysProvider provider(watched, extract, {1h, 1h});
  ASSERT_TRUE(QTest::qWaitFor([&] { return provider.isLoaded(); }, 20000));
  const QStringList all{QStringLiteral("pasted"), QStringLiteral("subscription"), QStringLiteral("newer")};
  EXPECT_EQ(titles(provider), all);
  ASSERT_FALSE(watched.writes.isEmpty());
  for (const Json &entries : watched.writes) {
    SCOPED_TRACE(entries.dump());
    const bool legacyKept = entries.contains(Preferences::kVpnKeysLegacy);
    QStringList storedNow;
    if (entries.contains(Preferences::kVpnKeysNew)) {
      for (const Json &key : Json::parse(entries.at(Preferences::kVpnKeysNew).get<std::string>()))
        storedNow.append(QString::fromStdString(key.at("title").get<std::string>()));
    }
    // Either the older form is still there beside the newer keys, or every key is in the newer form.
    if (legacyKept) {
      EXPECT_EQ(storedNow, QStringList{QStringLiteral("newer")});
    } else {
      EXPECT_EQ(storedNow, all);
    }
  }
  // The migration ends in one write: the migrated list and the removal of the older form together.
  EXPECT_EQ(watched.writes.size(), 1);
  EXPECT_FALSE(watched.writes.last().contains(Preferences::kVpnKeysLegacy));
}

TEST_F(VpnKeysProviderTest, AStoreThatCannotBeOpenedIsNeverWrittenOver) {
  // The user's keys, in a file that cannot be read at start: a folder stands in its place (file
  // permissions would not stop a test that runs as root).
  QByteArray usersFile;
  {
    QTemporaryDir elsewhere;
    Preferences theirs(elsewhere.path());
    Json keys = Json::array();
    keys.push_back(pasted(QStringLiteral("mine"))->toJson());
    theirs.setString(Preferences::kVpnKeysNew, QString::fromStdString(keys.dump()));
    QFile file(theirs.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    usersFile = file.readAll();
  }
  ASSERT_TRUE(QDir().mkpath(preferences.filePath()));
  testing::internal::CaptureStdout();
  auto provider = make();
  EXPECT_TRUE(provider->vpnKeys().isEmpty());

  // The file becomes readable while the program runs; the changes that follow must not replace it
  // with the list this run has.
  ASSERT_TRUE(QDir(preferences.filePath()).removeRecursively());
  {
    QFile file(preferences.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(usersFile);
  }
  EXPECT_TRUE(provider->addKey(pasted(QStringLiteral("new"))));
  provider->deleteKey(*provider->vpnKeys().at(0));
  preferences.writeConnectMode(ConnectMode::proxy);
  const QString console = QString::fromStdString(testing::internal::GetCapturedStdout());

  QFile file(preferences.filePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), usersFile);
  // Said once, on the console and in the log, however often the store was asked for.
  const QString said =
      QStringLiteral("Preferences: cannot open the settings file \"") + QDir::toNativeSeparators(preferences.filePath());
  EXPECT_EQ(logMessages().filter(said).size(), 1) << logMessages().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(console.count(said), 1) << console.toStdString();
}

TEST_F(VpnKeysProviderTest, BrokenStoredValuesLoadWhatComesBeforeTheBreak) {
  struct Case {
    QString legacy;  // empty: none
    QString stored;
    QStringList titles;
  };
  const QString good = QString::fromStdString(pasted(QStringLiteral("good"))->toJson().dump());
  const Case cases[] = {
      {QStringLiteral("{not json"), QStringLiteral("[") + good + QStringLiteral("]"), {QStringLiteral("good")}},
      {QStringLiteral("{\"a\":1}"), QStringLiteral("[") + good + QStringLiteral(",5,") + good + QStringLiteral("]"), {QStringLiteral("good")}},
      {{}, QStringLiteral("[{\"id\":\"x\"},") + good + QStringLiteral("]"), {QStringLiteral("good")}},
      {{}, QStringLiteral("{\"vpn\":1}"), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    QTemporaryDir dir;
    Preferences store(dir.path());
    ASSERT_TRUE(store.getInstance());
    if (!c.legacy.isEmpty()) store.setString(Preferences::kVpnKeysLegacy, c.legacy);
    store.setString(Preferences::kVpnKeysNew, c.stored);
    VpnKeysProvider provider(store, extract, {1h, 1h});
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider.isLoaded(); }, 10000));
    EXPECT_EQ(titles(provider), c.titles);
    EXPECT_FALSE(store.getString(Preferences::kVpnKeysLegacy));
  }
}

TEST_F(VpnKeysProviderTest, RefreshReplacesEntriesAndKeepsFailedKeys) {
  serve(QStringLiteral("/ok"), {QStringLiteral("n1"), QStringLiteral("n2")});
  peer.setReply(QStringLiteral("/down"), {500, "no"});
  {
    auto setup = make();
    setup->addKey(pasted(QStringLiteral("pasted")));
    // A title that looks like a placeholder is logged as written.
    setup->addKey(subscription(QStringLiteral("/ok"), QStringLiteral("Fresh %1")));
    setup->addKey(subscription(QStringLiteral("/down"), QStringLiteral("Stale")));
  }
  Preferences store(data.path());
  VpnKeysProvider provider(store, extract, {20ms, 1h});
  ASSERT_TRUE(QTest::qWaitFor([&] { return provider.isLoaded(); }, 10000));
  const VpnKeyPtr before = provider.vpnKeys().at(1), stale = provider.vpnKeys().at(2);
  ASSERT_TRUE(waitForLog(QStringLiteral("VpnKeysProvider: refresh failed for \"Stale\" — extractFrom returned null")));

  const QStringList log = logMessages();
  EXPECT_TRUE(log.contains(QStringLiteral("VpnKeysProvider: subscription auto-refresh started, initial delay=20ms, period=3600s (isDev=false)")));
  EXPECT_TRUE(log.contains(QStringLiteral("VpnKeysProvider: refreshing 2 subscription(s)")));
  EXPECT_TRUE(log.contains(QStringLiteral("VpnKeysProvider: refreshed \"Fresh %1\" — 2 statics")));
  const VpnKeyPtr after = provider.vpnKeys().at(1);
  EXPECT_NE(after, before);
  EXPECT_EQ(after->id, before->id);
  EXPECT_EQ(after->title, QStringLiteral("Fresh %1"));
  EXPECT_EQ(after->vlessStatics.at(1).title, QStringLiteral("n2"));
  EXPECT_EQ(provider.vpnKeys().at(2), stale);
  EXPECT_FALSE(provider.isRefreshing());
  EXPECT_EQ(peer.count(QStringLiteral("/ok")), 1);

  Preferences reread(data.path());
  const Json list = Json::parse(reread.getString(Preferences::kVpnKeysNew)->toStdString());
  EXPECT_EQ(list.at(1).at("vlessStatics").size(), 2u);
}

TEST_F(VpnKeysProviderTest, RefreshRacesWithTheUser) {
  serve(QStringLiteral("/deleted"), {QStringLiteral("d")}, 600ms);
  serve(QStringLiteral("/renamed"), {QStringLiteral("r1"), QStringLiteral("r2")}, 600ms);
  serve(QStringLiteral("/relinked"), {QStringLiteral("x")}, 600ms);
  auto provider = make({30ms, 50ms});
  provider->addKey(subscription(QStringLiteral("/deleted"), QStringLiteral("Deleted")));
  provider->addKey(subscription(QStringLiteral("/renamed"), QStringLiteral("Renamed")));
  provider->addKey(subscription(QStringLiteral("/relinked"), QStringLiteral("Relinked")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.count(QStringLiteral("/deleted")) == 1; }, 10000));

  // While the pass downloads, the user deletes one key and edits the two others.
  provider->deleteKey(*provider->vpnKeys().at(0));
  auto renamed = std::make_shared<VpnKeyNew>(*provider->vpnKeys().at(0));
  renamed->title = QStringLiteral("My name");
  provider->changeKey(renamed);
  auto relinked = std::make_shared<VpnKeyNew>(*provider->vpnKeys().at(1));
  relinked->subscriptionLink = peer.url(QStringLiteral("/elsewhere"));
  provider->changeKey(relinked);

  ASSERT_TRUE(waitForLog(QStringLiteral("VpnKeysProvider: refresh dropped for \"Relinked\" — key was changed during refresh")));
  provider->dispose();
  const QStringList log = logMessages();
  EXPECT_TRUE(log.contains(QStringLiteral("VpnKeysProvider: refresh dropped for \"Deleted\" — key was removed during refresh")));
  EXPECT_TRUE(log.contains(QStringLiteral("VpnKeysProvider: previous subscription refresh still in flight, skipping tick")));
  EXPECT_TRUE(log.contains(QStringLiteral("VpnKeysProvider: refreshed \"Renamed\" — 2 statics")));
  ASSERT_EQ(provider->vpnKeys().size(), 2);
  EXPECT_EQ(provider->vpnKeys().at(0)->title, QStringLiteral("My name"));
  EXPECT_EQ(provider->vpnKeys().at(0)->vlessStatics.size(), 2);
  EXPECT_EQ(provider->vpnKeys().at(1), relinked);
  EXPECT_EQ(storedTitles(), (QStringList{QStringLiteral("My name"), QStringLiteral("Relinked")}));
  // Skipped ticks are not queued: each key was fetched once by the one pass.
  EXPECT_EQ(peer.count(QStringLiteral("/deleted")), 1);
  EXPECT_EQ(peer.count(QStringLiteral("/renamed")), 1);
}

TEST_F(VpnKeysProviderTest, ARefreshOnDemandGivesItsEntriesToTheKeyAsStoredWhenTheyArrive) {
  using Refresh = VpnKeysProvider::KeyRefresh;
  struct Case {
    const char *name;
    std::function<void(VpnKeysProvider &, const VpnKeyPtr &)> meanwhile;  // while the download runs
    std::chrono::milliseconds limit;
    Refresh outcome;
    QString title;        // the stored title afterwards (empty: the key is gone)
    qsizetype entries;    // the stored entries afterwards
  };
  const QList<Case> cases{
      {"untouched", {}, 10s, Refresh::refreshed, QStringLiteral("Mine"), 3},
      {"renamed",
       [](VpnKeysProvider &provider, const VpnKeyPtr &key) {
         auto renamed = std::make_shared<VpnKeyNew>(*key);
         renamed->title = QStringLiteral("Renamed");
         provider.changeKey(renamed);
       },
       10s, Refresh::refreshed, QStringLiteral("Renamed"), 3},
      {"relinked",
       [this](VpnKeysProvider &provider, const VpnKeyPtr &key) {
         auto relinked = std::make_shared<VpnKeyNew>(*key);
         relinked->subscriptionLink = peer.url(QStringLiteral("/elsewhere"));
         provider.changeKey(relinked);
       },
       10s, Refresh::dropped, QStringLiteral("Mine"), 1},
      {"deleted", [](VpnKeysProvider &provider, const VpnKeyPtr &key) { provider.deleteKey(*key); }, 10s,
       Refresh::dropped, QString(), 0},
      {"past its limit", {}, 150ms, Refresh::failed, QStringLiteral("Mine"), 1},
  };
  serve(QStringLiteral("/slow"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 600ms);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto provider = make();
    for (const VpnKeyPtr &key : provider->vpnKeys()) provider->deleteKey(*key);
    VpnKeyPtr key = subscription(QStringLiteral("/slow"), QStringLiteral("Mine"));
    key->currentTag = key->vlessStatics.first().tag;
    provider->addKey(key);
    const int before = peer.count(QStringLiteral("/slow"));

    auto outcome = std::make_shared<std::optional<Refresh>>();
    auto done = std::make_shared<bool>(false);
    await_task_detail::storeInto(provider->refreshKey(key->id, c.limit), outcome, done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.count(QStringLiteral("/slow")) > before; }, 10000));
    if (c.meanwhile) c.meanwhile(*provider, key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 10000));
    EXPECT_EQ(**outcome, c.outcome);

    if (c.title.isEmpty()) {
      EXPECT_TRUE(provider->vpnKeys().isEmpty());
      EXPECT_TRUE(storedTitles().isEmpty());
      continue;
    }
    ASSERT_EQ(provider->vpnKeys().size(), 1);
    const VpnKeyPtr now = provider->vpnKeys().first();
    EXPECT_EQ(now->title, c.title);
    EXPECT_EQ(now->vlessStatics.size(), c.entries);
    EXPECT_EQ(storedTitles(), QStringList{c.title});
    Preferences reread(data.path());
    const Json list = Json::parse(reread.getString(Preferences::kVpnKeysNew)->toStdString());
    EXPECT_EQ(list.at(0).at("vlessStatics").size(), static_cast<size_t>(c.entries));
    // A pinned entry stays pinned by its tag; fresh entries have new tags, so it names none of them.
    EXPECT_EQ(now->currentTag, key->currentTag);
  }
}

TEST_F(VpnKeysProviderTest, StartLineNamesTheProductPeriods) {
  VpnKeysProvider provider(preferences, extract);
  EXPECT_EQ(logMessages(), QStringList{QStringLiteral(
                               "VpnKeysProvider: subscription auto-refresh started, initial delay=10s, period=3600s (isDev=false)")});
}

namespace {

// A stored list large enough to have its entries made after the keys are shown: a pasted key, then a
// subscription of `entries` entries, then whatever `extra` holds (stored forms, as text).
QString largeList(const VpnKeyPtr &first, const VpnKeyPtr &big, const QStringList &extra = {}) {
  QString text = QStringLiteral("[") + QString::fromStdString(first->toJson().dump()) + QLatin1Char(',') +
                 QString::fromStdString(big->toJson().dump());
  for (const QString &more : extra) text += QLatin1Char(',') + more;
  return text + QLatin1Char(']');
}

constexpr int kLarge = 2500;  // entries: over a megabyte of stored text
constexpr int kSmall = 300;   // about 130 KB: left in the store's file, but made on the window's thread

}  // namespace

TEST_F(VpnKeysProviderTest, ALargeListShowsItsKeysAtOnceAndWhatNeedsTheEntriesWaitsForThem) {
  serve(QStringLiteral("/big"), {QStringLiteral("fresh")});
  const VpnKeyPtr big = subscription(QStringLiteral("/big"), QStringLiteral("Big"), kLarge);
  ASSERT_TRUE(preferences.setString(Preferences::kVpnKeysNew, largeList(pasted(QStringLiteral("P")), big)));
  Preferences store(data.path());
  VpnKeysProvider provider(store, extract, {1ms, 1h});

  // The keys are there before any turn of the event loop: their ids, titles and links.
  EXPECT_FALSE(provider.isLoaded());
  ASSERT_EQ(titles(provider), (QStringList{QStringLiteral("P"), QStringLiteral("Big")}));
  const VpnKeyPtr shown = provider.vpnKeys().at(1);
  EXPECT_EQ(shown->id, big->id);
  EXPECT_EQ(shown->subscriptionLink, big->subscriptionLink);
  EXPECT_TRUE(shown->vlessStatics.isEmpty());

  // A change meanwhile is saved only with the whole list; the refresh (due at once) waits too.
  QSignalSpy loaded(&provider, &VpnKeysProvider::loaded);
  EXPECT_TRUE(provider.addKey(pasted(QStringLiteral("New"))));
  EXPECT_FALSE(provider.addKey(subscription(QStringLiteral("/big"), QStringLiteral("Again"))));
  EXPECT_EQ(storedTitles(), (QStringList{QStringLiteral("P"), QStringLiteral("Big")}));
  ASSERT_TRUE(loaded.wait(10000));
  EXPECT_TRUE(provider.isLoaded());
  // The object shown is the one that has the entries now (views and a connection hold it).
  EXPECT_EQ(provider.vpnKeys().at(1), shown);
  EXPECT_EQ(shown->vlessStatics.size(), kLarge);
  EXPECT_EQ(shown->vlessStatics.last().title, big->vlessStatics.last().title);

  // The refresh saw the whole list, and its entries stand (not the stored ones made meanwhile).
  ASSERT_TRUE(waitForLog(QStringLiteral("VpnKeysProvider: refreshed \"Big\" — 1 statics")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !provider.isSaving(); }, 10000));
  EXPECT_EQ(provider.vpnKeys().at(1)->vlessStatics.size(), 1);
  EXPECT_EQ(storedTitles(), (QStringList{QStringLiteral("P"), QStringLiteral("Big"), QStringLiteral("New")}));
  Preferences reread(data.path());
  const Json list = Json::parse(reread.getString(Preferences::kVpnKeysNew)->toStdString());
  EXPECT_EQ(list.at(1).at("vlessStatics").size(), 1u);
  EXPECT_EQ(list.at(2).at("vlessStatics").size(), 1u);
}

TEST_F(VpnKeysProviderTest, ALargeListSavedWhileItsEntriesAreMadeIsSavedWhole) {
  const VpnKeyPtr big = subscription(QStringLiteral("/big"), QStringLiteral("Big"), kLarge);
  ASSERT_TRUE(preferences.setString(Preferences::kVpnKeysNew, largeList(pasted(QStringLiteral("P")), big)));
  {
    Preferences store(data.path());
    VpnKeysProvider provider(store, extract, {1h, 1h});
    ASSERT_FALSE(provider.isLoaded());
    provider.deleteKey(*provider.vpnKeys().at(0));
    // Even when the program ends before the entries are made, the list it saves is whole.
  }
  Preferences reread(data.path());
  const Json list = Json::parse(reread.getString(Preferences::kVpnKeysNew)->toStdString());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.at(0).at("vlessStatics").size(), size_t(kLarge));
}

// The program has the entries made once the window shows (start()), so that they do not compete with
// its first frame; whatever needs them before that has them made at once. A small list's are made
// there and then, a large one's on a worker.
TEST_F(VpnKeysProviderTest, AStoredListsEntriesWaitForStartOrForWhoeverNeedsThem) {
  const VpnKeysProvider::Timing waiting{1h, 1h, true};
  enum class Way { start, whenLoaded, deleteThenEnd };
  for (const int entries : {kSmall, kLarge}) {
    const VpnKeyPtr big = subscription(QStringLiteral("/big"), QStringLiteral("Big"), entries);
    ASSERT_TRUE(preferences.setString(Preferences::kVpnKeysNew, largeList(pasted(QStringLiteral("P")), big)));
    for (const Way way : {Way::start, Way::whenLoaded, Way::deleteThenEnd}) {
      SCOPED_TRACE(std::to_string(entries) + " entries, way " + std::to_string(int(way)));
      Preferences store(data.path());
      auto provider = std::make_unique<VpnKeysProvider>(store, extract, waiting);
      ASSERT_EQ(titles(*provider), (QStringList{QStringLiteral("P"), QStringLiteral("Big")}));
      QCoreApplication::processEvents();
      EXPECT_FALSE(provider->isLoaded());
      EXPECT_TRUE(provider->vpnKeys().at(1)->vlessStatics.isEmpty());
      if (way == Way::deleteThenEnd) {
        // A change before anything was made is saved whole when the program ends.
        provider->deleteKey(*provider->vpnKeys().at(0));
        provider.reset();
        Preferences reread(data.path());
        const Json list = Json::parse(reread.getString(Preferences::kVpnKeysNew)->toStdString());
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.at(0).at("vlessStatics").size(), size_t(entries));
        continue;
      }
      QSignalSpy loaded(provider.get(), &VpnKeysProvider::loaded);
      if (way == Way::start) provider->start();
      bool waited = false;
      if (way == Way::whenLoaded) {
        [](VpnKeysProvider &keys, bool &done) -> QCoro::Task<> {
          co_await keys.whenLoaded();
          done = true;
        }(*provider, waited);
      }
      if (entries < kLarge) {
        EXPECT_TRUE(provider->isLoaded());
        EXPECT_EQ(waited, way == Way::whenLoaded);
      }
      ASSERT_TRUE(QTest::qWaitFor([&] { return provider->isLoaded(); }, 10000));
      EXPECT_EQ(loaded.size(), 1);
      EXPECT_EQ(provider->vpnKeys().at(1)->vlessStatics.size(), entries);
      if (way == Way::whenLoaded) EXPECT_TRUE(QTest::qWaitFor([&] { return waited; }, 10000));
    }
  }
}

TEST_F(VpnKeysProviderTest, AnUnrelatedSettingsWriteKeepsTheStoredListAsItWas) {
  // An entry this client cannot read (REALITY without its public key) and a key it cannot read.
  const VpnKeyPtr big = subscription(QStringLiteral("/big"), QStringLiteral("Big"), kLarge);
  Json unreadable = big->toJson();
  unreadable["id"] = "other";
  unreadable["vlessStatics"][0]["publicKey"] = nullptr;
  unreadable["vlessStatics"][0]["security"] = "reality";
  const QString stored = largeList(pasted(QStringLiteral("P")), big,
                                   {QString::fromStdString(unreadable.dump()), QStringLiteral("{\"title\":\"no id\"}")});
  ASSERT_TRUE(preferences.setString(Preferences::kVpnKeysNew, stored));
  Preferences store(data.path());
  auto provider = std::make_unique<VpnKeysProvider>(store, extract, VpnKeysProvider::Timing{1h, 1h});
  ASSERT_TRUE(QTest::qWaitFor([&] { return provider->isLoaded(); }, 10000));
  EXPECT_EQ(titles(*provider), (QStringList{QStringLiteral("P"), QStringLiteral("Big"), QStringLiteral("Big")}));
  EXPECT_EQ(provider->vpnKeys().at(2)->vlessStatics.size(), kLarge - 1);

  store.writeLocale(QStringLiteral("English"));
  store.writeConnectMode(ConnectMode::proxy);
  Preferences reread(data.path());
  EXPECT_EQ(reread.getString(Preferences::kVpnKeysNew), stored);
  EXPECT_EQ(reread.readLocale(), QStringLiteral("English"));
  EXPECT_EQ(reread.readConnectMode(), ConnectMode::proxy);
}
