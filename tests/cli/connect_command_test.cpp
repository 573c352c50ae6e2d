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
  }

  void start(const QStringList &arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KELMO_SETTINGS"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(base.path());
    process.start(QStringLiteral(KELMO_BINARY_DIR "/kelmovpn-cli"), QStringList{QStringLiteral("connect")} + arguments);
    ASSERT_TRUE(process.waitForStarted());
  }
  QString keyFile() const { return base.filePath(QStringLiteral("key.json")); }
  bool waitForOutput(const QByteArray &text) {
    return QTest::qWaitFor([&] {
      out += process.readAllStandardOutput();
      return out.contains(text);
    }, 20000);
  }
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
  start({QStringLiteral("--proxy"), base.filePath(QStringLiteral("key.json")), QStringLiteral("--seconds"),
         QStringLiteral("2")});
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
