// kelmovpn-cli connect: a stored key connected with the cores in ./lib_win, and nothing left behind.
#include "keys/vpn_key_new.h"
#include "support/core_pids.h"
#include "support/fake_core_process.h"
#include "support/native_library.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

class CliConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base.isValid() && config.isValid());
    installNativeLibrary(base.path());
    FakeCoreProcess::installAs(base.filePath(QStringLiteral("lib_win")));
    const auto key = VpnKeyNew::extractFromText(
        QStringLiteral("vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@10.0.0.1:443?security=reality&"
                       "sni=www.example.com&pbk=PBK&sid=ab12&fp=chrome&type=tcp#Germany 1"),
        std::nullopt);
    ASSERT_TRUE(key);
    QFile file(base.filePath(QStringLiteral("key.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(key->toJson().dump()));
  }
  void TearDown() override {
    EXPECT_TRUE(QTest::qWaitFor([&] { return corePids(base.path()).isEmpty(); }, 5000));
    for (qint64 pid : corePids(base.path())) ::kill(pid_t(pid), SIGKILL);  // none may outlive the test
  }

  void start(const QStringList &arguments) { start(process, arguments); }
  // `kelmovpn-cli connect` in the base folder; `extra` adds to its environment.
  void start(QProcess &cli, const QStringList &arguments, const QList<std::pair<QString, QString>> &extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KELMO_SETTINGS"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    for (const auto &[name, value] : extra) env.insert(name, value);
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(base.path());
    cli.start(QStringLiteral(KELMO_BINARY_DIR "/kelmovpn-cli"), QStringList{QStringLiteral("connect")} + arguments);
    ASSERT_TRUE(cli.waitForStarted());
  }
  bool waitForOutput(const QByteArray &text) { return waitForOutput(process, out, text); }
  static bool waitForOutput(QProcess &cli, QByteArray &printed, const QByteArray &text) {
    return QTest::qWaitFor([&] {
      printed += cli.readAllStandardOutput();
      return printed.contains(text);
    }, 20000);
  }
  QString keyFile() const { return base.filePath(QStringLiteral("key.json")); }
  QString proxyMode() {
    QProcess gsettings;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    gsettings.setProcessEnvironment(env);
    gsettings.start(QStringLiteral("gsettings"),
                    {QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")});
    gsettings.waitForFinished();
    return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
  }

  QTemporaryDir base, config;
  QProcess process;
  QByteArray out;
};

TEST_F(CliConnect, ConnectsPrintsReadingsAndStopsOnTerm) {
  start({base.filePath(QStringLiteral("key.json"))});
  ASSERT_TRUE(waitForOutput("state: connect\n")) << out.toStdString();
  ASSERT_TRUE(waitForOutput("  ping Germany 1: ")) << out.toStdString();
  EXPECT_TRUE(out.contains("location: "));
  EXPECT_EQ(corePids(base.path()).size(), 2);
  ::kill(pid_t(process.processId()), SIGTERM);
  ASSERT_TRUE(process.waitForFinished(15000));
  out += process.readAllStandardOutput();
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  EXPECT_TRUE(out.endsWith("state: disconnecting\nstate: disconnect\n")) << out.toStdString();
}

TEST_F(CliConnect, ProxyModeForAFewSecondsLeavesNoProxyBehind) {
  // The seconds count from the start, so they cover a connect on a busy machine (about two seconds).
  start({QStringLiteral("--proxy"), base.filePath(QStringLiteral("key.json")), QStringLiteral("--seconds"),
         QStringLiteral("5")});
  ASSERT_TRUE(waitForOutput("state: connect\n")) << out.toStdString();
  EXPECT_EQ(proxyMode(), QStringLiteral("'manual'"));
  ASSERT_TRUE(process.waitForFinished(20000));
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(proxyMode(), QStringLiteral("'none'"));
}

TEST_F(CliConnect, AFailedConnectExitsWithOne) {
  struct Case {
    const char *name;
    std::function<void(const QDir &libWin)> arrange;
    QByteArray error;
  };
  const Case cases[] = {
      {"no Xray", [](const QDir &libWin) { QFile::remove(libWin.filePath(QStringLiteral("xray"))); },
       "error: Start xray failed: "},
      // A failure before the connect's first wait.
      {"a configuration that cannot be written",
       [](const QDir &libWin) {
         QFile::remove(libWin.filePath(QStringLiteral("singconfig.json")));
         libWin.mkpath(QStringLiteral("singconfig.json"));
       },
       "error: Write sing-box configuration failed: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeCoreProcess::installAs(base.filePath(QStringLiteral("lib_win")));
    c.arrange(QDir(base.filePath(QStringLiteral("lib_win"))));
    out.clear();
    start({keyFile()});
    ASSERT_TRUE(process.waitForFinished(20000));
    out += process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains(c.error));
    EXPECT_TRUE(out.endsWith("state: disconnect\n")) << out.toStdString();
    QDir(base.filePath(QStringLiteral("lib_win/singconfig.json"))).removeRecursively();
  }
}

TEST_F(CliConnect, ASecondConnectionInTheSameFolderIsRefused) {
  struct Case {
    const char *name;
    QString holderProgram;  // as the refusal names it
  };
  const Case cases[] = {{"kelmovpn-cli connect", QStringLiteral("kelmovpn-cli")},
                        {"the client", QStringLiteral("kelmovpn")}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QProcess holder;
    QTemporaryDir home;
    if (c.holderProgram == QLatin1String("kelmovpn-cli")) {
      QByteArray printed;
      start(holder, {keyFile()});
      ASSERT_TRUE(waitForOutput(holder, printed, "state: connect\n")) << printed.toStdString();
    } else {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("HOME"), home.path());
      for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "KELMO_SETTINGS"})
        env.remove(QString::fromLatin1(name));
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
      holder.setProcessEnvironment(env);
      // The client works in its own folder, wherever it is started from: a copy of it in the base
      // folder is a client installed there.
      const QString client = base.filePath(QStringLiteral("kelmovpn"));
      QFile::remove(client);
      ASSERT_TRUE(QFile::copy(QStringLiteral(KELMO_BINARY_DIR "/kelmovpn"), client));
      holder.start(client, {});
      ASSERT_TRUE(holder.waitForStarted());
      // The client takes the folder at start-up.
      ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(base.filePath(QStringLiteral("lib_win/connection.lock"))); },
                                  20000));
    }
    const QList<qint64> holderCores = corePids(base.path());

    start({keyFile()});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 3);
    const QString error = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("another connection is running in this folder (%1, process %2)")
                                   .arg(c.holderProgram)
                                   .arg(holder.processId())))
        << error.toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());  // it did not even begin
    EXPECT_EQ(corePids(base.path()), holderCores);
    EXPECT_EQ(holder.state(), QProcess::Running);

    ::kill(pid_t(holder.processId()), SIGTERM);
    ASSERT_TRUE(holder.waitForFinished(15000));
    EXPECT_EQ(holder.exitCode(), 0);
  }
  // With the holders gone, the folder is free again.
  start({keyFile(), QStringLiteral("--seconds"), QStringLiteral("1")});
  ASSERT_TRUE(process.waitForFinished(20000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

TEST_F(CliConnect, AConnectThatDiedLeavesNeitherItsLockNorItsCoresInTheWay) {
  QProcess crashed;
  QByteArray printed;
  // Cores that only KILL ends, so the TERM of their parent's death does not.
  start(crashed, {keyFile()}, {{QStringLiteral("KELMO_FAKE_CORE_IGNORE_TERM"), QStringLiteral("1")}});
  ASSERT_TRUE(waitForOutput(crashed, printed, "state: connect\n")) << printed.toStdString();
  const QList<qint64> leftovers = corePids(base.path());
  ASSERT_EQ(leftovers.size(), 2);
  ::kill(pid_t(crashed.processId()), SIGKILL);
  ASSERT_TRUE(crashed.waitForFinished(10000));
  EXPECT_EQ(corePids(base.path()), leftovers);

  start({keyFile()});
  ASSERT_TRUE(waitForOutput("state: connect\n")) << out.toStdString();
  const QList<qint64> cores = corePids(base.path());
  EXPECT_EQ(cores.size(), 2);
  for (qint64 pid : leftovers) EXPECT_FALSE(cores.contains(pid)) << pid;
  ::kill(pid_t(process.processId()), SIGTERM);
  ASSERT_TRUE(process.waitForFinished(15000));
  EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(CliConnect, WrongArgumentsExitWithTwo) {
  for (const QStringList &arguments : {QStringList{}, QStringList{QStringLiteral("a"), QStringLiteral("b")},
                                       QStringList{QStringLiteral("k.json"), QStringLiteral("--seconds")},
                                       QStringList{QStringLiteral("k.json"), QStringLiteral("--seconds"),
                                                   QStringLiteral("x")}}) {
    start(arguments);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2) << arguments.join(QLatin1Char(' ')).toStdString();
  }
}

}  // namespace
