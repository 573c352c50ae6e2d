#include "app/app_state.h"

#include "base/log.h"
#include "base/preferences.h"
#include "base/settings.h"
#include "engine/dll.h"
#include "support/debug_capture.h"
#include "support/free_port.h"
#include "support/https_peer.h"
#include "support/native_library.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

class AppStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base.isValid() && data.isValid());
    // The holder asks the back-end at once: here nothing on 127.0.0.1 listens.
    settings.apiBaseUrls = {closedUrl(), closedUrl(), closedUrl()};
  }
  // Every holder's SNI request ends before the test does, whatever the test looked at.
  void TearDown() override {
    for (const Holder &holder : holders) {
      if (holder.fetched->isEmpty()) {
        EXPECT_TRUE(holder.fetched->wait(20000));
      }
    }
    holders.clear();
  }
  static QString closedUrl() { return u"https://127.0.0.1:%1/api/"_s.arg(closedLoopbackPort()); }

  AppState &make(Preferences &store, Api::Timing timing = {}) {
    Holder holder;
    holder.state = std::make_unique<AppState>(settings, store, dll, timing);
    holder.state->start();
    holder.fetched = std::make_unique<QSignalSpy>(holder.state.get(), &AppState::snisFetched);
    holders.push_back(std::move(holder));
    return *holders.back().state;
  }
  AppState &make() { return make(preferences); }
  // Delivers what the holder has posted to itself.
  static void settle() { QCoreApplication::sendPostedEvents(); }

  struct Holder {
    std::unique_ptr<AppState> state;
    std::unique_ptr<QSignalSpy> fetched;
  };

  QTemporaryDir base, data;
  Settings settings = Settings::builtIn();
  Preferences preferences{data.path()};
  Dll dll{base.path()};  // no native library here: its calls fail, and that must not matter
  std::vector<Holder> holders;
};

TEST_F(AppStateTest, FirstRunStartsInRussianWithoutNotice) {
  AppState &state = make();
  QSignalSpy changed(&state, &AppState::changed);
  settle();

  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(state.localeCustom().currentLocale(), state.localeCustom().locales().at(0));
  EXPECT_EQ(state.localeCustom().text(u"tabAbout"_s), u"о нас"_s);
  EXPECT_TRUE(state.snis().isEmpty());
  EXPECT_EQ(state.currentTab(), 0);
  EXPECT_FALSE(preferences.readLocale().has_value());  // nothing is stored until the user chooses
}

TEST_F(AppStateTest, StoredLanguageNameIsAppliedAndNotifiedOnce) {
  const struct {
    QString stored;
    QString tabAbout;
  } cases[] = {
      {u"English"_s, u"about"_s},
      {u"Русский"_s, u"о нас"_s},
      {QString(), u"о нас"_s},
      {u"english"_s, u"о нас"_s},
      {u"Deutsch"_s, u"о нас"_s},
  };
  for (const auto &c : cases) {
    preferences.writeLocale(c.stored);
    AppState &state = make();
    // Applied before anything is drawn...
    EXPECT_EQ(state.localeCustom().text(u"tabAbout"_s), c.tabAbout) << c.stored.toStdString();
    // ...and announced once the listeners are connected.
    QSignalSpy changed(&state, &AppState::changed);
    settle();
    EXPECT_EQ(changed.count(), 1) << c.stored.toStdString();
  }
}

TEST_F(AppStateTest, ChangeLocaleStoresTheNameAndNotifiesEvenWhenUnchanged) {
  AppState &state = make();
  settle();
  QSignalSpy changed(&state, &AppState::changed);
  const QList<LocaleTable> locales = state.localeCustom().locales();

  state.changeLocale(locales.at(0));  // already current
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(preferences.readLocale(), u"Русский"_s);

  state.changeLocale(locales.at(1));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(preferences.readLocale(), u"English"_s);
  EXPECT_EQ(state.localeCustom().text(u"connect"_s), u"connect"_s);

  // The next start comes up in the chosen language.
  Preferences reopened(data.path());
  AppState &next = make(reopened);
  EXPECT_EQ(next.localeCustom().text(u"connect"_s), u"connect"_s);
  EXPECT_TRUE(holders.back().fetched->wait(20000));  // done with `reopened` before it goes
}

TEST_F(AppStateTest, ChangeTabMovesToExistingTabsOnly) {
  AppState &state = make();
  settle();
  QSignalSpy changed(&state, &AppState::changed);

  state.changeTab(1);
  EXPECT_EQ(state.currentTab(), 1);
  state.changeTab(1);  // no comparison first: it notifies again
  EXPECT_EQ(changed.count(), 2);
  state.changeTab(0);
  EXPECT_EQ(state.currentTab(), 0);
  EXPECT_EQ(changed.count(), 3);

  for (int index : {-1, AppState::kTabCount}) state.changeTab(index);
  EXPECT_EQ(state.currentTab(), 0);
  EXPECT_EQ(changed.count(), 3);
}

TEST_F(AppStateTest, CreationClearsTheAutostartEntryAndTheLeftoverProxyThroughTheLibrary) {
  installNativeLibrary(base.path());
  // The desktop's settings and the autostart folder of the test's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("GSETTINGS_BACKEND", "keyfile");
  const auto gsettings = [](const QStringList &args) {
    QProcess process;
    process.start(u"gsettings"_s, args);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  };

  // An autostart entry of an older version, and a proxy set by a run that never disconnected.
  ASSERT_TRUE(QDir(config.path()).mkpath(u"autostart"_s));
  QFile autostart(config.filePath(u"autostart/kelmovpn.desktop"_s));
  ASSERT_TRUE(autostart.open(QIODevice::WriteOnly));
  autostart.write("[Desktop Entry]\nExec=kelmovpn\n");
  autostart.close();
  {
    Dll earlierRun(base.path());
    const DllResult<QString> set = earlierRun.setSystemProxy(13900);
    ASSERT_TRUE(set.ok() && set.value() == u"success"_s);
  }
  ASSERT_EQ(gsettings({u"get"_s, u"org.gnome.system.proxy"_s, u"mode"_s}), u"'manual'"_s);

  make();

  EXPECT_FALSE(autostart.exists());
  EXPECT_EQ(gsettings({u"get"_s, u"org.gnome.system.proxy"_s, u"mode"_s}), u"'none'"_s);
  qunsetenv("GSETTINGS_BACKEND");
  qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(AppStateTest, TheLogInEntryIsWrittenForThisProgramRemovedAndOutlivesTheNextStart) {
  installNativeLibrary(base.path());
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  const QString entry = config.filePath(u"autostart/kelmovpn.desktop"_s);
  AppState &state = make();
  QSignalSpy changed(&state, &AppState::changed);
  EXPECT_FALSE(state.autostartEnabled());

  EXPECT_EQ(state.changeAutostart(true), QString());
  EXPECT_TRUE(state.autostartEnabled());
  EXPECT_EQ(changed.count(), 1);
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains(("Exec=\"" + QCoreApplication::applicationFilePath() + "\" --autostart\n").toUtf8()));
  file.close();

  // The next start's clean-up removes older versions' entries only.
  make();
  EXPECT_TRUE(state.autostartEnabled());

  EXPECT_EQ(state.changeAutostart(false), QString());
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_FALSE(state.autostartEnabled());
  EXPECT_EQ(changed.count(), 2);
  qunsetenv("XDG_CONFIG_HOME");
}

// The allowed SNI list against a loopback back-end: what the holder keeps, stores and announces.
class AllowedSnisTest : public AppStateTest {
 protected:
  void SetUp() override {
    AppStateTest::SetUp();
    ASSERT_TRUE(documents.isValid());
    Log::reset();
    Log::setDocumentsFolder(documents.path());
    settings.listAccessCode = u"list-code-for-tests-0001"_s;
    settings.apiBaseUrls = {peer.url(u"/api/"_s), closedUrl(), closedUrl()};
  }
  void TearDown() override {
    AppStateTest::TearDown();
    Log::reset();
    Log::setDocumentsFolder({});
  }

  // Makes the holder and waits until its SNI request has ended; `changes` counts its notices.
  AppState &makeAndFetch(int *changes, Api::Timing timing = {}) {
    AppState &state = make(preferences, timing);
    QSignalSpy changed(&state, &AppState::changed);
    EXPECT_TRUE(holders.back().fetched->wait(20000));
    settle();
    *changes = int(changed.count());
    return state;
  }
  QStringList logLines() const {
    QFile file(documents.filePath(u"kelmovpn.log"_s));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
  }

  HttpsPeer peer;
  QTemporaryDir documents;
};

TEST_F(AllowedSnisTest, AnswersOfTheBackEnd) {
  const QString old = uR"(["old.example"])"_s;
  const struct {
    const char *name;
    std::optional<QString> stored;  // the stored entry before the start, as it is kept
    int status;
    QByteArray body;
    QStringList snis;                    // what the holder keeps afterwards
    std::optional<QString> storedAfter;  // the stored entry afterwards
    int changes;
    bool logged;  // the "Error parse SNIs: " line
  } cases[] = {
      {"texts", old, 200, R"({"snis":["a.example","b.example"]})", {u"a.example"_s, u"b.example"_s},
       uR"(["a.example","b.example"])"_s, 1, false},
      {"texts and other values", old, 200, R"({"snis":["a.example",1,null,"b.example",{"c":1},["d"],true]})",
       {u"a.example"_s, u"b.example"_s}, uR"(["a.example","b.example"])"_s, 1, false},
      {"first answer ever", std::nullopt, 200, R"({"other":1,"snis":["a.example"]})", {u"a.example"_s},
       uR"(["a.example"])"_s, 1, false},
      {"empty array", old, 200, R"({"snis":[]})", {u"old.example"_s}, old, 1, false},
      {"empty array, nothing stored", std::nullopt, 200, R"({"snis":[]})", {}, std::nullopt, 1, false},
      {"server error", old, 500, R"({"snis":["a.example"]})", {u"old.example"_s}, old, 0, false},
      {"another success status", old, 201, R"({"snis":["a.example"]})", {u"old.example"_s}, old, 0, false},
      {"not JSON", old, 200, "snis: a.example", {u"old.example"_s}, old, 0, true},
      {"snis not an array", old, 200, R"({"snis":"a.example"})", {u"old.example"_s}, old, 0, true},
      {"snis missing", old, 200, R"({"sni":["a.example"]})", {u"old.example"_s}, old, 0, true},
      {"an array, not an object", old, 200, R"(["a.example"])", {u"old.example"_s}, old, 0, true},
      // A broken stored entry counts as none, and the next good answer replaces it.
      {"broken stored entry, good answer", uR"({"oops)"_s, 200, R"({"snis":["a.example"]})", {u"a.example"_s},
       uR"(["a.example"])"_s, 1, false},
      {"stored entry of numbers, no good answer", uR"([1,2])"_s, 500, "", {}, uR"([1,2])"_s, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Log::reset();
    QFile::remove(documents.filePath(u"kelmovpn.log"_s));
    if (c.stored) preferences.setString(Preferences::kSnis, *c.stored);
    else preferences.remove(Preferences::kSnis);
    peer.clearRequests();
    peer.setReply(u"/api/get_allowed_sni/"_s, {c.status, c.body, "application/json"});

    int changes = -1;
    AppState &state = makeAndFetch(&changes);

    EXPECT_EQ(peer.count(u"/api/get_allowed_sni/"_s), 1);
    EXPECT_EQ(state.snis(), c.snis);
    EXPECT_EQ(Preferences(data.path()).getString(Preferences::kSnis), c.storedAfter);
    EXPECT_EQ(changes, c.changes);
    const QStringList lines = logLines();
    if (c.logged) {
      ASSERT_EQ(lines.size(), 1);
      EXPECT_TRUE(lines[0].contains(u" Message: Error parse SNIs: "_s)) << lines[0].toStdString();
      EXPECT_FALSE(lines[0].contains(u"a.example"_s));  // nothing of the answer itself
    } else {
      EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
    }
  }
}

TEST_F(AllowedSnisTest, NoAnswerKeepsTheStoredList) {
  preferences.setString(Preferences::kSnis, uR"(["old.example"])"_s);
  // Nothing listens on any base URL...
  settings.apiBaseUrls = {closedUrl(), closedUrl(), closedUrl()};
  int changes = -1;
  AppState &refused = makeAndFetch(&changes);
  EXPECT_EQ(refused.snis(), QStringList{u"old.example"_s});
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(refused.api().baseUrlIndex(), 3);

  // ...or the one that listens never answers.
  peer.setReply(u"/api/get_allowed_sni/"_s, {200, R"({"snis":["a.example"]})", "application/json", std::chrono::seconds(60)});
  settings.apiBaseUrls = {peer.url(u"/api/"_s), closedUrl(), closedUrl()};
  Api::Timing quick;
  quick.sniReceive = std::chrono::milliseconds(300);
  AppState &silent = makeAndFetch(&changes, quick);
  EXPECT_EQ(silent.snis(), QStringList{u"old.example"_s});
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(peer.count(u"/api/get_allowed_sni/"_s), 1);
  EXPECT_EQ(preferences.getString(Preferences::kSnis), uR"(["old.example"])"_s);
  EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(AllowedSnisTest, TheHolderMayGoWhileTheRequestIsUnderWay) {
  peer.setReply(u"/api/get_allowed_sni/"_s, {200, R"({"snis":["a.example"]})", "application/json", std::chrono::seconds(60)});
  Api::Timing quick;
  quick.sniReceive = std::chrono::milliseconds(300);
  DebugCapture debug;
  auto state = std::make_unique<AppState>(settings, preferences, dll, quick);
  state->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.count(u"/api/get_allowed_sni/"_s) == 1; }, 10000));
  state.reset();

  // The request runs into its limit and the other two base URLs refuse, with nobody left to tell.
  EXPECT_TRUE(QTest::qWaitFor([&] { return debug.lines().filter(u"SNIS RESPONSE: "_s).size() == 3; }, 10000));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the client goes too
  EXPECT_FALSE(preferences.getString(Preferences::kSnis).has_value());
}

}  // namespace
