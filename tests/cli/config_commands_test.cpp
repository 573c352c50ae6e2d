// kelmovpn-cli prints the configurations exactly as the client writes them.
#include "base/settings.h"
#include "engine/get_config.h"
#include "keys/vpn_key_new.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct CliRun {
  int code = -1;
  QByteArray out;
  QByteArray err;
};

CliRun cli(const QStringList &arguments) {
  QProcess process;
  // The built-in settings, whatever the developer's environment says.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("KELMO_SETTINGS"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(KELMO_BINARY_DIR "/kelmovpn-cli"), arguments);
  CliRun run;
  if (!process.waitForFinished(10000)) return run;
  run.code = process.exitCode();
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

VpnKeyNew storedKey() {
  const auto key = VpnKeyNew::extractFromText(
      QStringLiteral("vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@nl.example.com:443?security=reality&"
                     "sni=www.example.com&pbk=Zl3pVg6dHqA0rS1b&sid=ab12&fp=chrome&type=tcp#Netherlands 2\n"
                     "vless://5c2d7e90-1f3a-4b6c-8d9e-0a1b2c3d4e5f@ru.example.com:8443?security=tls&sni=cdn.example.com&"
                     "type=ws&path=%2Fws#Russia 1"),
      std::nullopt);
  EXPECT_TRUE(key);
  return *key;
}

TEST(CliConfigCommands, XrayConfigPrintsWhatTheClientWrites) {
  QTemporaryDir folder;
  const VpnKeyNew key = storedKey();
  const QString path = folder.filePath(QStringLiteral("key.json"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(key.toJson().dump()));
  file.close();
  const QString probe = Settings::builtIn().connectivityCheckUrl;
  for (const bool proxy : {false, true}) {
    const CliRun run = cli(QStringList{"xray-config", path, "13500", "13600"} + (proxy ? QStringList{"--proxy"} : QStringList{}));
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, GetConfig::xrayVless(key, 13500, 13600, proxy, probe));
    // The builder's log lines come as diagnostics.
    EXPECT_TRUE(run.err.contains("xrayVless: building outbound tag=" + key.vlessStatics[1].tag.toUtf8()));
  }
}

TEST(CliConfigCommands, TunConfigPrintsWhatTheClientWrites) {
  const CliRun run = cli({"tun-config", "13500", "13900"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, GetConfig::singBoxTun(13500, 13900));
  EXPECT_TRUE(run.err.isEmpty());
}

TEST(CliConfigCommands, WrongArgumentsAndUnreadableKeysFail) {
  const struct {
    QStringList arguments;
    int code;
  } cases[] = {
      {{"tun-config", "13500"}, 2},
      {{"tun-config", "13500", "70000"}, 2},
      {{"xray-config", "key.json", "1", "x"}, 2},
      {{"xray-config", "/nonexistent/key.json", "13500", "13600"}, 1},
      {{"no-such-command"}, 2},
  };
  for (const auto &c : cases) {
    const CliRun run = cli(c.arguments);
    EXPECT_EQ(run.code, c.code) << c.arguments.join(' ').toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(run.err.isEmpty());
  }
}

}  // namespace
