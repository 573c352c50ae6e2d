/*
 * Drives ConnectionProvider end to end against fake Xray and sing-box processes installed into a
 * temporary base folder, with the desktop proxy read back through the gsettings command. The
 * fixture builds a provider through make(), which records every distinct state it passes through
 * in states, and TearDown checks that no core outlives a test. Scenarios written to each
 * FakeCoreProcess decide what a core prints, how it answers control calls and when it exits, and
 * requests() and xrayCalls() show what the provider sent. The tests drive connect, disconnect,
 * health ticks, location and sort changes. They then read back the provider's state, its error
 * text, the written configurations and the key's entries.
 */
#include "engine/connection_provider.h"

#include "app/locale_custom.h"
#include "base/log.h"
#include "base/preferences.h"
#include "engine/connection_lock.h"
#include "engine/dll.h"
#include "engine/net_adapters.h"
#include "keys/vpn_keys_provider.h"
#include "support/await_task.h"
#include "support/core_pids.h"
#include "support/fake_core_process.h"
#include "support/https_peer.h"
#include "support/native_library.h"
#include "support/quiet_adapters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <csignal>
#include <sys/stat.h>
#include <memory>

// The connection end to end: the real native library, the fake core as Xray and sing-box in
// lib_win/ of a temporary base directory, the desktop's proxy settings in a keyfile backend.
namespace {

using State = ConnectionProviderState;
using Json = nlohmann::json;

// Every generated link shares this user id and server; only the title in the fragment differs
// between entries.
const QString kUser = QStringLiteral("11111111-2222-3333-4444-555555555555");

// Builds a key with one VLESS entry per title. A link that fromStaticLink rejects fails the test
// and is left out, so the key can end up with fewer entries than titles.
VpnKeyPtr makeKey(const QString &id, const QStringList &titles) {
  auto key = std::make_shared<VpnKeyNew>();
  key->id = id;
  key->title = QStringLiteral("Key ") + id;
  for (const QString &title : titles) {
    const QString link = QStringLiteral("vless://") + kUser +
                         QStringLiteral("@10.0.0.1:443?security=reality&sni=www.example.com&pbk=PBK&sid=ab12"
                                        "&fp=chrome&type=tcp#") +
                         title;
    auto entry = VlessStaticNew::fromStaticLink(link);
    EXPECT_TRUE(entry) << title.toStdString();
    if (entry) key->vlessStatics << *entry;
  }
  return key;
}

// Three temporary folders: base holds lib_win and the cores, config backs the keyfile settings,
// and data holds the preferences and the log. Only one provider exists at a time, made by make()
// or directly by a test.
class ConnectionTest : public ::testing::Test {
 public:
  void SetUp() override {
    // All three folders must exist before anything is installed into base or pointed at them.
    ASSERT_TRUE(base.isValid() && config.isValid() && data.isValid());
    installNativeLibrary(base.path());
    FakeCoreProcess::installAs(libWin());
    // The keyfile backend under the temporary config folder keeps proxy writes out of the real
    // desktop settings and lets gsettings() read them back.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    Log::reset();
    Log::setDocumentsFolder(data.path());
    // Every test starts from empty scenarios, so no core prints or exits on script until a test
    // says so.
    xray.writeScenario(Json::object());
    singBox.writeScenario(Json::object());
  }
  void TearDown() override {
    // The provider goes first. Sing-box and the system proxy are then cleared through the native
    // library directly, covering a test that left them behind.
    provider.reset();
    dll.stopSingBox();
    dll.setSystemProxy(std::nullopt);
    // Every core a test started is gone when it ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return corePids(base.path()).isEmpty(); }, 5000))
        << corePids(base.path()).size() << " cores left";
    qunsetenv("GSETTINGS_BACKEND");
    qunsetenv("XDG_CONFIG_HOME");
    Log::reset();
    Log::setDocumentsFolder({});
  }

  QString libWin() const { return base.filePath(QStringLiteral("lib_win")); }

  // Stores the mode before building, because the provider reads it from the preferences it is
  // given. It replaces any earlier provider and restarts the state record with the provider's
  // current state.
  ConnectionProvider &make(ConnectMode mode = ConnectMode::vpn, QString checkUrl = QStringLiteral("http://127.0.0.1:9/"),
                           ConnectionLock *lock = nullptr) {
    preferences.writeConnectMode(mode);
    provider = std::make_unique<ConnectionProvider>(
        ConnectionProvider::Environment{preferences, dll, adapters, base.path(), checkUrl, lock}, timing);
    states = {provider->state()};
    // The provider is also the context object, so the recording lambda is disconnected when the
    // provider is destroyed.
    QObject::connect(provider.get(), &ConnectionProvider::changed, provider.get(), [this] {
      // A state equal to the last recorded one is dropped, so repeated changed signals without a
      // state change leave a single entry.
      if (states.isEmpty() || states.last() != provider->state()) states << provider->state();
    });
    return *provider;
  }
  bool waitForState(State state, int ms = 10000) {
    return QTest::qWaitFor([&] { return provider->state() == state; }, ms);
  }
  // Connects and waits until Xray's control API answers (a loaded machine may need longer than the pause).
  bool connectAndWait(const VpnKeyPtr &key) {
    provider->connect(key);
    // The wait also ends on a disconnect that carries an error, so a failed connect returns false
    // at once rather than after 15 s.
    const bool connected = QTest::qWaitFor([&] {
      return provider->state() == State::connect ||
             (provider->state() == State::disconnect && provider->errorMessage().has_value());
    }, 15000) && provider->state() == State::connect;
    // The port waited for is the second Xray inbound, read from the configuration the provider
    // wrote.
    return connected && FakeCoreProcess::waitForPort(quint16(xrayConfig()["inbounds"][1]["port"].get<int>()), 10000);
  }
  // Health ticks until `done` holds: the control channel of a core that has just started may need a
  // few tries (gRPC backs off after a refused first connection).
  bool tickUntil(const std::function<bool()> &done, int ms = 15000) {
    // The && runs done() only after a tick that succeeded; a failed tick counts as not yet done,
    // and the loop ticks again.
    return QTest::qWaitFor([&] { return awaitTask(provider->healthTick()) && done(); }, ms);
  }
  // Runs the gsettings command line for one key and returns what it printed, trimmed: for example
  // 'manual', quotes included.
  static QString gsettings(const char *schema, const char *key) {
    QProcess p;
    p.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QLatin1String(schema), QLatin1String(key)});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  Json xrayConfig() const {
    QFile file(QDir(libWin()).filePath(QStringLiteral("xrayconfig.json")));
    // A missing file gives a null Json. Unparsable text gives nlohmann's discarded value, because
    // exceptions are turned off. Neither passes an is_object check.
    return file.open(QIODevice::ReadOnly) ? Json::parse(file.readAll().toStdString(), nullptr, false) : Json();
  }
  // The control calls the fake Xray received with this method name.
  QList<Json> xrayCalls(const char *method) const {
    QList<Json> calls;
    for (const Json &request : xray.requests())
      if (request.value("method", "") == method) calls << request;
    return calls;
  }

  // Members are built in declaration order, so base, config and data exist before preferences, the
  // Dll and the fake cores that take their paths.
  QTemporaryDir base, config, data;
  Preferences preferences{data.path()};
  Dll dll{base.path()};
  NetAdapters adapters{quietAdapterOptions()};
  // Tests that need a longer pause or a shorter request limit change those fields on this object
  // before calling make().
  ConnectionTiming timing{std::chrono::hours(1), std::chrono::milliseconds(200), std::chrono::milliseconds(2000)};
  FakeCoreProcess xray{FakeCoreProcess::Role::xray, base.filePath(QStringLiteral("lib_win"))};
  FakeCoreProcess singBox{FakeCoreProcess::Role::singBox, base.filePath(QStringLiteral("lib_win"))};
  std::unique_ptr<ConnectionProvider> provider;
  // States seen since make(), or since a test last reset the list, with consecutive duplicates
  // dropped.
  QList<State> states;
};

TEST_F(ConnectionTest, ConnectsAndDisconnectsInVpnMode) {
  timing.pause = std::chrono::milliseconds(1000);  // the real pause: the clash API is up when it ends
  make(ConnectMode::vpn);
  const VpnKeyPtr key = makeKey(QStringLiteral("a"), {QStringLiteral("Germany 1"), QStringLiteral("Finland 2")});
  ASSERT_TRUE(connectAndWait(key)) << provider->errorMessage().value_or(QString()).toStdString();
  // From disconnect, exactly one pass through connecting, and no other state in between.
  EXPECT_EQ(states, (QList<State>{State::disconnect, State::connecting, State::connect}));
  EXPECT_EQ(provider->currentKey(), key);
  // VPN mode runs two cores: Xray and sing-box.
  EXPECT_EQ(corePids(base.path()).size(), 2);

  // Fresh ports in the documented range, written into both configurations.
  const Json xrayJson = xrayConfig();
  ASSERT_TRUE(xrayJson.is_object());
  for (const Json &inbound : xrayJson["inbounds"]) {
    EXPECT_GE(inbound["port"].get<int>(), 13000);
    EXPECT_LE(inbound["port"].get<int>(), 14000);
  }
  ASSERT_TRUE(provider->clashApiPort());
  QFile sing(QDir(libWin()).filePath(QStringLiteral("singconfig.json")));
  ASSERT_TRUE(sing.open(QIODevice::ReadOnly));
  // Sing-box's configuration must name the same clash API port that the provider reports.
  EXPECT_TRUE(sing.readAll().contains(QStringLiteral("127.0.0.1:%1").arg(*provider->clashApiPort()).toUtf8()));

  // After the connect, sing-box is asked to drop its connections.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    for (const Json &r : singBox.requests())
      if (r.value("method", "") == "DELETE" && r.value("path", "") == "/connections/") return true;
    return false;
  }, 5000)) << singBox.requests().dump();

  // The record is restarted so that only the disconnect's own states are compared below.
  states = {provider->state()};
  provider->disconnect();
  // The cores are stopped before the call returns; the state follows after the pause.
  EXPECT_TRUE(corePids(base.path()).isEmpty());
  EXPECT_EQ(provider->state(), State::disconnecting);
  EXPECT_TRUE(waitForState(State::disconnect));
  EXPECT_EQ(states, (QList<State>{State::connect, State::disconnecting, State::disconnect}));
  EXPECT_FALSE(provider->currentKey());
  EXPECT_FALSE(provider->errorMessage());
}

TEST_F(ConnectionTest, ProxyModeSetsAndClearsTheSystemProxy) {
  make(ConnectMode::proxy);
  ASSERT_TRUE(connectAndWait(makeKey(QStringLiteral("a"), {QStringLiteral("Germany 1")})))
      << provider->errorMessage().value_or(QString()).toStdString();
  // Proxy mode also writes no sing-box configuration.
  EXPECT_EQ(corePids(base.path()).size(), 1);  // Xray only
  EXPECT_FALSE(QFile::exists(QDir(libWin()).filePath(QStringLiteral("singconfig.json"))));
  const Json xrayJson = xrayConfig();
  EXPECT_EQ(xrayJson["inbounds"][0]["protocol"], "http");
  const int proxyPort = xrayJson["inbounds"][0]["port"].get<int>();
  // gsettings prints string values in quotes, hence 'manual' with its quotes.
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
  // The desktop's HTTP proxy port must equal the port of Xray's first inbound, the http one.
  EXPECT_EQ(gsettings("org.gnome.system.proxy.http", "port"), QString::number(proxyPort));
  // Without sing-box there is no clash API port.
  EXPECT_FALSE(provider->clashApiPort());

  provider->disconnect();
  // The proxy is already cleared when disconnect() returns, before the state has reached
  // disconnect.
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
  EXPECT_TRUE(waitForState(State::disconnect));
}

TEST_F(ConnectionTest, ConfigurationsAreReadableByTheirOwnerOnly) {
  // They hold the user id. One is left by an older version, readable by everyone; the other is new.
  const QString xrayPath = QDir(libWin()).filePath(QStringLiteral("xrayconfig.json"));
  const QString singPath = QDir(libWin()).filePath(QStringLiteral("singconfig.json"));
  QFile old(xrayPath);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.close();
  // 0644 leaves the file readable by everyone. The provider has to tighten it when it writes over
  // the file, not only when it creates one.
  ASSERT_EQ(::chmod(QFile::encodeName(xrayPath).constData(), 0644), 0);
  make(ConnectMode::vpn);
  ASSERT_TRUE(connectAndWait(makeKey(QStringLiteral("a"), {QStringLiteral("Germany 1")})))
      << provider->errorMessage().value_or(QString()).toStdString();
  for (const QString &path : {xrayPath, singPath}) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // The 07777 mask keeps the permission and special bits only, so 0600 means owner read and
    // write and nothing more.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << path.toStdString();
  }
}

TEST_F(ConnectionTest, AConnectIsRefusedWhileAnotherProgramsConnectionHoldsTheFolder) {
  // Say `kelmovpn-cli connect` runs here with the system proxy set.
  ConnectionLock other(base.path());
  ASSERT_TRUE(other.tryLock());
  // The other connection's system proxy is set through the same library, so the refused connect
  // can be checked for leaving it alone.
  const DllResult<QString> set = dll.setSystemProxy(13900);
  ASSERT_TRUE(set.ok() && set.value() == QStringLiteral("success"));
  ConnectionLock mine(base.path());
  // This provider gets its own lock on the same folder, which it must take before it changes
  // anything.
  make(ConnectMode::proxy, QStringLiteral("http://127.0.0.1:9/"), &mine);
  const VpnKeyPtr key = makeKey(QStringLiteral("a"), {QStringLiteral("Germany 1")});
  provider->connect(key);
  ASSERT_TRUE(QTest::qWaitFor([&] { return provider->errorMessage().has_value(); }, 5000));
  // Both locks live in this process, so the holder named in the message is this test program
  // itself, by file name and pid.
  EXPECT_EQ(*provider->errorMessage(), QStringLiteral("Another connection is running in this folder: %1, process %2")
                                           .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                                           .arg(QCoreApplication::applicationPid()));
  provider->clearError();
  EXPECT_EQ(provider->state(), State::disconnect);
  // The refusal comes before connecting is ever shown.
  EXPECT_FALSE(states.contains(State::connecting));
  EXPECT_TRUE(corePids(base.path()).isEmpty());
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));  // the other one's, untouched

  // Once the other one has ended, the folder is this provider's.
  other.unlock();
  // The same key again: now that the lock is free, the provider takes it and connects.
  ASSERT_TRUE(connectAndWait(key)) << provider->errorMessage().value_or(QString()).toStdString();
  EXPECT_TRUE(mine.isLocked());
}

TEST_F(ConnectionTest, SwitchingKeysStopsTheOldCoresFirst) {
  make(ConnectMode::vpn);
  ASSERT_TRUE(connectAndWait(makeKey(QStringLiteral("a"), {QStringLiteral("Germany 1")})));
  const QList<qint64> oldCores = corePids(base.path());
  ASSERT_EQ(oldCores.size(), 2);
  states = {provider->state()};

  const VpnKeyPtr second = makeKey(QStringLiteral("b"), {QStringLiteral("Finland 1")});
  provider->connect(second);
  // A switch shows reconnecting at once, not a disconnect followed by a connect.
  EXPECT_EQ(provider->state(), State::reconnecting);
  // Stopped before the call returns, so before any new port is drawn.
  for (qint64 pid : oldCores) EXPECT_FALSE(corePids(base.path()).contains(pid));
  ASSERT_TRUE(waitForState(State::connect)) << provider->errorMessage().value_or(QString()).toStdString();
  EXPECT_EQ(states, (QList<State>{State::connect, State::reconnecting, State::connect}));
  EXPECT_EQ(provider->currentKey(), second);
  // The rewritten configuration carries the second key's id.
  EXPECT_EQ(xrayConfig()["keyID"], "b");
  EXPECT_EQ(corePids(base.path()).size(), 2);
  EXPECT_FALSE(provider->errorMessage()) << provider->errorMessage()->toStdString();
}

TEST_F(ConnectionTest, FailuresLeaveNothingRunning) {
  struct Case {
    const char *name;
    ConnectMode mode;
    std::function<void(ConnectionTest &)> arrange;
    QString prefix;         // errorMessage starts with this
    QString output;         // and contains this
    bool keyStaysCurrent;   // a failed step keeps the key; a dying core disconnects
  };
  // Each case names its failure, how it is arranged, and how the message and the key should look
  // afterwards.
  const Case cases[] = {
      {"missing Xray", ConnectMode::vpn,
       [](ConnectionTest &t) { QFile::remove(QDir(t.libWin()).filePath(QStringLiteral("xray"))); },
       QStringLiteral("Start xray failed: "), QString(), true},
      {"proxy refused", ConnectMode::proxy, [](ConnectionTest &) { qputenv("GSETTINGS_BACKEND", "memory"); },
       QStringLiteral("System proxy setting failed: Error"), QString(), true},
      {"sing-box FATAL", ConnectMode::vpn,
       [](ConnectionTest &t) {
         // Sing-box writes a FATAL line wrapped in terminal escape sequences at once, then exits
         // with 1 after 50 ms. The expected message has the text without those sequences.
         t.singBox.writeScenario({{"print", {{{"stream", "stderr"},
                                              {"text", "\x1b[31mFATAL\x1b[0m[0000] start service: bad tun"},
                                              {"afterMs", 0}}}},
                                  {"exit", {{"code", 1}, {"afterMs", 50}}}});
       },
       QStringLiteral("Sing box error: FATAL[0000] start service: bad tun"), QString(), false},
      {"Xray exits with 23 while connecting", ConnectMode::vpn,
       [](ConnectionTest &t) {
         // Xray prints a load failure and exits with 23 at once. The message must carry that
         // output after its prefix.
         t.xray.writeScenario({{"print", {{{"stream", "stdout"},
                                           {"text", "Failed to start: main: failed to load config files"},
                                           {"afterMs", 0}}}},
                               {"exit", {{"code", 23}, {"afterMs", 0}}}});
       },
       QStringLiteral("Xray error: "), QStringLiteral("Failed to start: main: failed to load config files"), false},
  };
  // Long enough for a slow core to fail before the connect would complete.
  timing.pause = std::chrono::milliseconds(2000);
  // Each case starts again from empty scenarios and freshly installed cores, because the
  // missing-Xray case deletes the binary.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    xray.writeScenario(Json::object());
    singBox.writeScenario(Json::object());
    FakeCoreProcess::installAs(libWin());
    c.arrange(*this);
    // make() replaces the previous case's provider and restarts the state record.
    make(c.mode);
    const VpnKeyPtr key = makeKey(QStringLiteral("k"), {QStringLiteral("Germany 1")});
    provider->connect(key);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return provider->state() == State::disconnect && provider->errorMessage().has_value();
    }, 15000)) << connectionProviderStateName(provider->state()).toStdString();
    const QString message = *provider->errorMessage();
    EXPECT_TRUE(message.startsWith(c.prefix)) << message.toStdString();
    EXPECT_TRUE(message.contains(c.output)) << message.toStdString();
    // No case may reach connect, not even briefly.
    EXPECT_FALSE(states.contains(State::connect));
    EXPECT_EQ(provider->currentKey() == key, c.keyStaysCurrent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return corePids(base.path()).isEmpty(); }, 5000));
    // Back to the keyfile backend before reading, so the check below sees the same settings the
    // fixture uses.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    // Whatever failed, the system proxy is not left in manual mode.
    EXPECT_NE(gsettings("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
    provider.reset();
  }
}

// What a mode needs from the desktop is checked before anything is written, started or set, and the
// failure says, in the user's language, what is missing.
TEST_F(ConnectionTest, AModeWhoseNeedsAreMissingEndsAtOnceAndSaysWhat) {
  // English texts, handed to the provider as its translation, so each expected message comes from
  // the same table.
  const LocaleTable english = LocaleCustom::englishTable({});
  // The capability message names sing-box by its absolute path twice: once plain, and once inside
  // the setcap command.
  const QString singBox = QFileInfo(QDir(libWin()).filePath(QStringLiteral("sing-box"))).absoluteFilePath();
  // An empty folder for XDG_DATA_DIRS in the desktop-settings case. The original value is saved so
  // it can be restored after each case.
  QTemporaryDir noSchemas;
  const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  struct Case {
    const char *name;
    ConnectMode mode;
    bool noDesktopSettings;
    QString message;
  };
  const Case cases[] = {
      {"VPN mode, sing-box may not create the TUN interface", ConnectMode::vpn, false,
       english.value(QStringLiteral("vpnModeNeedsCapability"))
           .arg(singBox, QStringLiteral("sudo setcap cap_net_admin,cap_net_bind_service+ep ") + singBox)},
      {"proxy mode, a desktop without proxy settings", ConnectMode::proxy, true,
       english.value(QStringLiteral("systemProxyNotSet"))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(QDir(libWin()).filePath(QStringLiteral("xrayconfig.json")));
    if (c.noDesktopSettings) qputenv("XDG_DATA_DIRS", noSchemas.path().toUtf8());
    preferences.writeConnectMode(c.mode);
    // This Environment adds two callbacks: key lookup in the English table, and one that answers
    // false for every argument.
    provider = std::make_unique<ConnectionProvider>(
        ConnectionProvider::Environment{preferences, dll, adapters, base.path(), QStringLiteral("http://127.0.0.1:9/"),
                                        nullptr, [&](const QString &key) { return english.value(key); },
                                        [](const QString &) { return false; }},
        timing);
    provider->connect(makeKey(QStringLiteral("k"), {QStringLiteral("Germany 1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->errorMessage().has_value(); }, 15000));
    EXPECT_EQ(provider->state(), State::disconnect);
    EXPECT_EQ(*provider->errorMessage(), c.message);
    // If the table lacked the key, the expected and actual texts would both be empty and still
    // match; this rules that out.
    EXPECT_FALSE(provider->errorMessage()->isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return corePids(base.path()).isEmpty(); }, 5000));
    // VPN mode stops before its first file; proxy mode got as far as the proxy and took the cores down.
    EXPECT_EQ(QFile::exists(QDir(libWin()).filePath(QStringLiteral("xrayconfig.json"))), c.mode == ConnectMode::proxy);
    // An originally unset variable is restored as unset, not as an empty value.
    if (dataDirs.isEmpty())
      qunsetenv("XDG_DATA_DIRS");
    else
      qputenv("XDG_DATA_DIRS", dataDirs);
    EXPECT_NE(gsettings("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
    provider.reset();
  }
}

// A native library that cannot be loaded fails the calls that need it; the texts say so.
TEST_F(ConnectionTest, WithoutTheNativeLibraryConnectAndDisconnectSayWhy) {
  QTemporaryDir elsewhere;
  // A Dll aimed at an empty folder, so every call that has to load the library fails.
  Dll missing{elsewhere.path()};
  preferences.writeConnectMode(ConnectMode::vpn);
  provider = std::make_unique<ConnectionProvider>(
      ConnectionProvider::Environment{preferences, missing, adapters, base.path(), QStringLiteral("http://127.0.0.1:9/")},
      timing);

  provider->connect(makeKey(QStringLiteral("k"), {QStringLiteral("Germany 1")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return provider->errorMessage().has_value(); }, 15000));
  EXPECT_EQ(provider->state(), State::disconnect);
  // The expected prefix shows that the first failing call in VPN mode is the one assigning
  // sing-box to a job.
  EXPECT_TRUE(provider->errorMessage()->startsWith(
      QStringLiteral("Assign sing-box to job failed: Error: Failed to load dynamic library '")))
      << provider->errorMessage()->toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return corePids(base.path()).isEmpty(); }, 5000));

  // Cleared first, so the error read afterwards is the disconnect's own.
  provider->clearError();
  provider->disconnect();
  EXPECT_TRUE(provider->errorMessage().value_or(QString()).startsWith(
      QStringLiteral("Stopping VPN error: Failed to load dynamic library '")))
      << provider->errorMessage().value_or(QString()).toStdString();
  // Even with that error, the state still reaches disconnect.
  EXPECT_TRUE(waitForState(State::disconnect));
}

TEST_F(ConnectionTest, ACoreDyingWhileConnectedDisconnects) {
  make(ConnectMode::vpn);
  ASSERT_TRUE(connectAndWait(makeKey(QStringLiteral("a"), {QStringLiteral("Germany 1")})));
  states = {provider->state()};
  // The scenario is read live: the running core prints and exits now.
  xray.writeScenario({{"print", {{{"stream", "stdout"}, {"text", "panic: runtime error"}, {"afterMs", 0}}}},
                      {"exit", {{"code", 2}, {"afterMs", 0}}}});
  ASSERT_TRUE(waitForState(State::disconnect));
  // A core dying goes through disconnecting, as a user's disconnect does.
  EXPECT_EQ(states, (QList<State>{State::connect, State::disconnecting, State::disconnect}));
  ASSERT_TRUE(provider->errorMessage());
  EXPECT_TRUE(provider->errorMessage()->startsWith(QStringLiteral("Xray error: "))) << provider->errorMessage()->toStdString();
  EXPECT_TRUE(provider->errorMessage()->contains(QStringLiteral("panic: runtime error")));
  // Unlike a failed connect step, a dying core clears the current key.
  EXPECT_FALSE(provider->currentKey());
}

TEST_F(ConnectionTest, ADisconnectDuringTheFinalPauseWins) {
  // A 1 s pause leaves time to disconnect after both cores are up but before connect is reached.
  timing.pause = std::chrono::milliseconds(1000);
  make(ConnectMode::vpn);
  provider->connect(makeKey(QStringLiteral("a"), {QStringLiteral("Germany 1")}));
  // Both cores up: the connect is in its last pause.
  ASSERT_TRUE(QTest::qWaitFor([&] { return corePids(base.path()).size() == 2; }, 10000));
  ASSERT_EQ(provider->state(), State::connecting);
  provider->disconnect();
  ASSERT_TRUE(waitForState(State::disconnect));
  EXPECT_FALSE(states.contains(State::connect));
  EXPECT_FALSE(provider->currentKey());
}

TEST_F(ConnectionTest, LocationChoiceAndPings) {
  make(ConnectMode::vpn);
  const VpnKeyPtr key = makeKey(QStringLiteral("a"), {QStringLiteral("Germany 1"), QStringLiteral("Austria 2"),
                                                      QStringLiteral("Chile 3")});
  // Tags are taken before connecting, because the ping sort later reorders the entries and the
  // indexes no longer match.
  const QString germany = key->vlessStatics[0].tag, austria = key->vlessStatics[1].tag, chile = key->vlessStatics[2].tag;
  // Scripted probe answers: Germany alive at 151, Austria dead, and Chile alive at 40.
  xray.writeScenario({{"outbounds",
                       {{germany.toStdString(), {{"alive", true}, {"delay", 151}}},
                        {austria.toStdString(), {{"alive", false}, {"delay", 99999999}}},
                        {chile.toStdString(), {{"alive", true}, {"delay", 40}}}}},
                      // A slow override: a balancer read sent right behind it would overtake it.
                      {"overrideTakesMs", 150}});

  // While disconnected nothing happens, not even storing the choice.
  ASSERT_TRUE(awaitTask(provider->changeLocation(austria)));
  EXPECT_FALSE(preferences.getString(Preferences::kLastTag));

  ASSERT_TRUE(connectAndWait(key));
  // Ticks until Germany has a ping and the balancer has a pick. The first ticks may fail while
  // Xray's control channel comes up.
  ASSERT_TRUE(tickUntil([&] { return key->entryWithTag(germany)->ping && key->balancerVlessStatic(); }));
  EXPECT_EQ(key->entryWithTag(germany)->ping, 75);  // half the delay
  EXPECT_EQ(key->entryWithTag(austria)->ping, VlessStaticNew::kNoAnswer);
  // Chile's 40 halves to 20, and Germany's 151 halves to 75 in integer division. Austria, reported
  // dead, gets kNoAnswer rather than a halved delay.
  EXPECT_EQ(key->entryWithTag(chile)->ping, 20);
  // Sorted by ping: measured fastest first, the unreachable last.
  EXPECT_EQ(key->vlessStatics[0].tag, chile);
  EXPECT_EQ(key->vlessStatics[1].tag, germany);
  EXPECT_EQ(key->vlessStatics[2].tag, austria);
  // The balancer's own pick: the alive entry with the lowest delay.
  ASSERT_TRUE(key->balancerVlessStatic());
  EXPECT_EQ(key->balancerVlessStatic()->tag, chile);
  // No user choice yet, so there is no current entry even though the balancer picked one.
  EXPECT_FALSE(key->currentVlessStatic());

  ASSERT_TRUE(awaitTask(provider->changeLocation(germany)));
  // A choice is sent to Xray as the override target and stored as the last tag.
  EXPECT_EQ(xrayCalls("OverrideBalancerTarget").last()["target"], germany.toStdString());
  EXPECT_EQ(preferences.getString(Preferences::kLastTag), germany);
  ASSERT_TRUE(key->currentVlessStatic());
  EXPECT_EQ(key->currentVlessStatic()->tag, germany);

  ASSERT_TRUE(awaitTask(provider->changeLocation(std::nullopt)));
  // Clearing the choice sends an empty target and stores an empty tag.
  EXPECT_EQ(xrayCalls("OverrideBalancerTarget").last()["target"], "");
  EXPECT_EQ(preferences.getString(Preferences::kLastTag), QString());
  EXPECT_FALSE(key->currentVlessStatic());

  provider->changeSortType(VlessSortType::byAlphabet);
  EXPECT_EQ(preferences.readVlessSortType(), VlessSortType::byAlphabet);
  // Alphabetical order: Austria 2, Chile 3, Germany 1.
  EXPECT_EQ(key->vlessStatics[0].title, QStringLiteral("Austria 2"));
  EXPECT_EQ(key->vlessStatics[2].title, QStringLiteral("Germany 1"));

  provider->disconnect();
  // Disconnect clears both the user's choice and the balancer's pick at once, before the state
  // settles.
  EXPECT_FALSE(key->currentVlessStatic());
  EXPECT_FALSE(key->balancerVlessStatic());
  ASSERT_TRUE(waitForState(State::disconnect));
}

// Keeps every worker of the global pool busy until it goes, so that work handed to the pool meanwhile
// waits: what the window does in between happens while that work is pending.
class HeldWorkers {
 public:
  // Starts one task for each thread the pool allows. Each task signals _started, then blocks on
  // _go until the destructor releases it.
  HeldWorkers() {
    QThreadPool *pool = QThreadPool::globalInstance();
    _count = pool->maxThreadCount();
    for (int i = 0; i < _count; ++i)
      pool->start([this] {
        _started.release();
        _go.acquire();
      });
    // Fails the test if not every task is running within 5 s; otherwise the pool has no free
    // worker left.
    EXPECT_TRUE(_started.tryAcquire(_count, 5000));
  }
  // Releases every held worker at once, so work queued meanwhile runs only after this point.
  ~HeldWorkers() { _go.release(_count); }

 private:
  int _count = 0;
  QSemaphore _started, _go;
};

// A key of thousands of entries is compared on a worker: the order comes a moment later, only the
// latest sort asked for is put in, and a change made meanwhile is sorted as it is, nothing lost.
TEST_F(ConnectionTest, ALargeKeysEntriesAreSortedOffTheWindowsThreadWithoutLosingAChange) {
  QStringList titles;
  // Titles run from Place 2499 down to Place 0000. The zero padding to four digits makes string
  // order match numeric order.
  for (int i = 2499; i >= 0; --i) titles << QStringLiteral("Place %1").arg(i, 4, 10, QLatin1Char('0'));
  make(ConnectMode::vpn);
  const VpnKeyPtr key = makeKey(QStringLiteral("a"), titles);
  // Before any sort, index 10 is Place 2489 and index 2000 is Place 0499.
  const QString slow = key->vlessStatics[10].tag, fast = key->vlessStatics[2000].tag;
  // Only these two get probe answers, slow at 300 and fast at 40, so a ping sort puts fast first
  // and slow second.
  xray.writeScenario({{"outbounds",
                       {{slow.toStdString(), {{"alive", true}, {"delay", 300}}},
                        {fast.toStdString(), {{"alive", true}, {"delay", 40}}}}}});
  ASSERT_TRUE(connectAndWait(key));
  ASSERT_TRUE(tickUntil([&] { return key->vlessStatics[0].tag == fast && key->vlessStatics[1].tag == slow; }));
  // A reference to the key's own list, so each later check sees the order as the provider leaves
  // it.
  const QList<VlessStaticNew> &entries = key->vlessStatics;
  // True once every neighbouring pair of titles is in order.
  auto sortedByTitle = [&] {
    for (qsizetype i = 1; i < entries.size(); ++i)
      if (entries[i - 1].title > entries[i].title) return false;
    return true;
  };

  {
    HeldWorkers held;
    // With every worker held, the sort is only queued; the call returns without reordering
    // anything.
    provider->changeSortType(VlessSortType::byAlphabet);
    EXPECT_EQ(entries[0].tag, fast);  // not sorted yet: the window went on
    // Changed while waiting to be compared: a title that now belongs first.
    key->vlessStatics[1000].title = QStringLiteral("A place renamed");
  }
  // Leaving the block freed the workers. The sort must take in the rename made while it waited: 'A
  // place renamed' compares before every 'Place' title, so it ends up first.
  ASSERT_TRUE(QTest::qWaitFor(sortedByTitle, 5000));
  EXPECT_EQ(entries.first().title, QStringLiteral("A place renamed"));
  QSet<QString> tags;
  for (const VlessStaticNew &entry : entries) tags.insert(entry.tag);
  // All 2500 tags are still present, so the sort lost none of the entries.
  EXPECT_EQ(tags.size(), 2500);

  // Sorts asked for one after another: once every comparison is done, the last one's order stands.
  {
    HeldWorkers held;
    // Three sorts queued while the workers are held; only the last one, by ping, should stand.
    provider->changeSortType(VlessSortType::byPing);
    provider->changeSortType(VlessSortType::byAlphabet);
    provider->changeSortType(VlessSortType::byPing);
  }
  // Every queued comparison has finished before the order is checked.
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return entries[0].tag == fast; }, 5000));
  // Processes events once more, so a late result from an earlier sort would get its chance to
  // overwrite the order before the second check.
  QCoreApplication::processEvents();
  EXPECT_EQ(entries[0].tag, fast);
  EXPECT_EQ(entries[1].tag, slow);

  provider->disconnect();
  ASSERT_TRUE(waitForState(State::disconnect));
}

TEST_F(ConnectionTest, ConnectivityCheckCountsOnly204) {
  // A plain HTTP peer that answers 204 with no body, 200 with a body, or 204 only after 5 s.
  HttpsPeer web(HttpsPeer::Scheme::http);
  web.setReply(QStringLiteral("/204"), {204, {}});
  web.setReply(QStringLiteral("/200"), {200, "ok"});
  HttpsPeer::Reply slow{204, {}};
  slow.delay = std::chrono::milliseconds(5000);
  web.setReply(QStringLiteral("/slow"), slow);
  // With a 300 ms limit, the slow path's 5 s reply counts as no answer.
  timing.requestLimit = std::chrono::milliseconds(300);
  struct Case {
    const char *path;
    bool hasInternet;
  };
  // Only the plain 204 counts as internet; a 200, or a 204 that arrives past the limit, does not.
  for (const Case c : {Case{"/204", true}, Case{"/200", false}, Case{"/slow", false}}) {
    SCOPED_TRACE(c.path);
    // Each case builds a new provider whose check URL points at one of the peer's paths.
    make(ConnectMode::proxy, web.url(QString::fromLatin1(c.path)));
    ASSERT_TRUE(connectAndWait(makeKey(QStringLiteral("a"), {QStringLiteral("Germany 1")})));
    ASSERT_TRUE(awaitTask(provider->healthTick()));
    // Waits until the peer has been asked at least twice for this path.
    EXPECT_TRUE(QTest::qWaitFor([&] { return web.count(QString::fromLatin1(c.path)) >= 2; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return provider->hasInternet() == c.hasInternet; }, 5000));
    if (!c.hasInternet) {
      // Give the check its whole limit, then it must still say false.
      QSignalSpy changed(provider.get(), &ConnectionProvider::changed);
      // Either a change arrives within 2 s or the value is already false. In both cases, it must
      // then read false.
      EXPECT_TRUE(changed.wait(2000) || !provider->hasInternet());
      EXPECT_FALSE(provider->hasInternet());
    }
    provider->disconnect();
    ASSERT_TRUE(waitForState(State::disconnect));
    provider.reset();
  }
}

TEST_F(ConnectionTest, FallbackPinsAReserveAndReleasesIt) {
  make(ConnectMode::vpn);
  const VpnKeyPtr key = makeKey(QStringLiteral("a"), {QStringLiteral("Germany 1"),
                                                      QStringLiteral("Reserve 1 [Белые списки]")});
  const QString primary = key->vlessStatics[0].tag, reserve = key->vlessStatics[1].tag;
  // Rewrites Xray's probe answers: the primary is alive at 30 or dead, and the reserve is always
  // alive at 50.
  auto probe = [&](bool primaryAlive) {
    xray.writeScenario({{"outbounds",
                         {{primary.toStdString(),
                           {{"alive", primaryAlive}, {"delay", primaryAlive ? 30 : 99999999}}},
                          {reserve.toStdString(), {{"alive", true}, {"delay", 50}}}}}});
  };
  // The primary is dead from the start, so the ticks after connecting should pin the reserve.
  probe(false);
  ASSERT_TRUE(connectAndWait(key));

  // The tick starts the controller without waiting for it; its decision shows in fallbackState().
  auto tick = [&] { EXPECT_TRUE(awaitTask(provider->healthTick())); };
  ASSERT_TRUE(tickUntil([&] { return provider->fallbackState().active; }));
  // The pin is sent to Xray as an override naming the reserve's tag.
  EXPECT_EQ(xrayCalls("OverrideBalancerTarget").last()["target"], reserve.toStdString());

  probe(true);
  tick();
  EXPECT_TRUE(provider->fallbackState().active);  // one tick is not enough
  tick();
  // The second alive tick releases the pin, sent to Xray as an empty target.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !provider->fallbackState().active; }, 5000));
  EXPECT_EQ(xrayCalls("OverrideBalancerTarget").last()["target"], "");

  // The controller's decisions are also checked in the log file that Log writes into the data
  // folder.
  QFile log(data.filePath(QStringLiteral("kelmovpn.log")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << QDir(data.path()).entryList().join(QLatin1Char(' ')).toStdString()
                                             << Log::logFile().value_or(QString()).toStdString();
  const QString text = QString::fromUtf8(log.readAll());
  // ping=25ms is the reserve's 50 ms delay halved.
  EXPECT_TRUE(text.contains(QStringLiteral("FallbackController: all primary dead — activating fallback \"%1\" (ping=25ms).")
                                .arg(key->entryWithTag(reserve)->title)))
      << text.toStdString();
  // 1/1 alive for 2 ticks matches the two ticks given after the primary came back.
  EXPECT_TRUE(text.contains(QStringLiteral("FallbackController: primary back (1/1 alive for 2 ticks) — releasing fallback override.")))
      << text.toStdString();
  provider->disconnect();
  ASSERT_TRUE(waitForState(State::disconnect));
}

}  // namespace

namespace {

TEST_F(ConnectionTest, ModeChangesApplyAtTheNextConnect) {
  make(ConnectMode::vpn);
  const VpnKeyPtr key = makeKey(QStringLiteral("a"), {QStringLiteral("Germany 1")});
  ASSERT_TRUE(connectAndWait(key));
  QSignalSpy changed(provider.get(), &ConnectionProvider::changed);
  provider->changeConnectMode(ConnectMode::proxy);
  // A real change stores the mode and emits changed exactly once.
  EXPECT_EQ(changed.count(), 1);
  provider->changeConnectMode(ConnectMode::proxy);  // unchanged: no store, no notice
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(preferences.readConnectMode(), ConnectMode::proxy);
  // The running connection is untouched.
  EXPECT_EQ(corePids(base.path()).size(), 2);
  EXPECT_NE(gsettings("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));

  ASSERT_TRUE(connectAndWait(key));  // the same key again: a reconnect, now in proxy mode
  // Proxy mode now: Xray alone, and the system proxy set to manual.
  EXPECT_EQ(corePids(base.path()).size(), 1);
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
  provider->disconnect();
  ASSERT_TRUE(waitForState(State::disconnect));
}

}  // namespace

namespace {

TEST_F(ConnectionTest, AConnectWhileTheEntriesAreStillBeingMadeWaitsForThemAndLooksBusy) {
  // A stored subscription of many entries: its key is listed at once, its entries are made after.
  QStringList titles;
  // Titles run from Germany 0 to Germany 2499.
  for (int i = 0; i < 2500; ++i) titles << QStringLiteral("Germany %1").arg(i);
  VpnKeyPtr big = makeKey(QStringLiteral("big"), titles);
  big->subscriptionLink = QStringLiteral("https://subscription.example/sub");
  // The key is stored as JSON, then a second Preferences on the same folder reads it back the way
  // a fresh start would.
  preferences.setUtf8(Preferences::kVpnKeysNew, VpnKeyNew::jsonTextOf({big}));
  Preferences store(data.path());  // as at a start
  // Both of the keys provider's timings are an hour, so nothing scheduled by it runs during the
  // test.
  VpnKeysProvider keys(store, {}, VpnKeysProvider::Timing{std::chrono::hours(1), std::chrono::hours(1)});
  // Straight after construction, the key is listed but its entries are not made yet.
  ASSERT_FALSE(keys.isLoaded());
  // The last two callbacks let the provider ask whether the keys are loaded and wait until they
  // are.
  provider = std::make_unique<ConnectionProvider>(
      ConnectionProvider::Environment{preferences, dll, adapters, base.path(), QStringLiteral("http://127.0.0.1:9/"),
                                      nullptr, {}, {}, [&keys] { return keys.isLoaded(); }, [&keys] { return keys.whenLoaded(); }},
      timing);
  // The key as the list shows it, still without any entries.
  const VpnKeyPtr shown = keys.vpnKeys().front();
  ASSERT_TRUE(shown->vlessStatics.isEmpty());

  provider->connect(shown);
  EXPECT_EQ(provider->state(), State::connecting);  // the connecting look, at once
  // Allows up to 30 s for the entries to be made and the connect to finish.
  ASSERT_TRUE(QTest::qWaitFor([&] { return provider->state() != State::connecting; }, 30000));
  ASSERT_EQ(provider->state(), State::connect) << provider->errorMessage().value_or(QString()).toStdString();
  EXPECT_TRUE(keys.isLoaded());
  EXPECT_EQ(provider->currentKey(), shown);
  // Xray's configuration has every entry.
  const Json config = xrayConfig();
  int entries = 0;
  // Only outbounds whose protocol is vless are counted, one for each entry.
  for (const Json &outbound : config["outbounds"]) entries += outbound.value("protocol", "") == "vless" ? 1 : 0;
  EXPECT_EQ(entries, 2500);
}

}  // namespace
