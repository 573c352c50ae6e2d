// xray-config and tun-config: the configurations exactly as the client writes them.
#include "cli_command.h"

#include "base/log.h"
#include "base/settings.h"
#include "engine/get_config.h"
#include "keys/vpn_key_new.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace {

std::optional<int> portOf(const QString &text) {
  bool ok = false;
  const int port = text.toInt(&ok);
  if (!ok || port < 1 || port > 65535) return std::nullopt;
  return port;
}

int usageError(const QString &usage) {
  writeError(QStringLiteral("usage: kelmovpn-cli ") + usage);
  return 2;
}

int xrayConfig(const QStringList &arguments) {
  const QString usage = QStringLiteral("xray-config KEYFILE PROXY_PORT API_PORT [--proxy]");
  QStringList rest = arguments;
  const bool isProxy = rest.removeAll(QStringLiteral("--proxy")) > 0;
  if (rest.size() != 3) return usageError(usage);
  const std::optional<int> proxyPort = portOf(rest[1]);
  const std::optional<int> apiPort = portOf(rest[2]);
  if (!proxyPort || !apiPort) return usageError(usage);

  QFile file(rest[0]);
  if (!file.open(QIODevice::ReadOnly)) {
    writeError(QStringLiteral("xray-config: cannot read %1: %2").arg(rest[0], file.errorString()));
    return 1;
  }
  const Json stored = Json::parse(file.readAll().toStdString(), nullptr, false);
  const std::optional<VpnKeyNew> key = stored.is_object() ? VpnKeyNew::fromJson(stored) : std::nullopt;
  if (!key) {
    writeError(QStringLiteral("xray-config: %1 does not hold the stored form of a key").arg(rest[0]));
    return 1;
  }

  // The builder's log lines are diagnostics here: they go to standard error, not to the user's log.
  QTemporaryDir logFolder;
  Log::setDocumentsFolder(logFolder.path());
  const QByteArray config =
      GetConfig::xrayVless(*key, *proxyPort, *apiPort, isProxy, Settings::load().connectivityCheckUrl);
  QFile log(logFolder.filePath(QStringLiteral("kelmovpn.log")));
  if (log.open(QIODevice::ReadOnly)) {
    for (const QByteArray &line : log.readAll().split('\n')) {
      if (!line.trimmed().isEmpty()) writeError(QString::fromUtf8(line.trimmed()));
    }
  }
  consoleWrite(config);
  return 0;
}

int tunConfig(const QStringList &arguments) {
  const QString usage = QStringLiteral("tun-config SOCKS_PORT CLASH_PORT");
  if (arguments.size() != 2) return usageError(usage);
  const std::optional<int> socksPort = portOf(arguments[0]);
  const std::optional<int> clashPort = portOf(arguments[1]);
  if (!socksPort || !clashPort) return usageError(usage);
  consoleWrite(GetConfig::singBoxTun(*socksPort, *clashPort));
  return 0;
}

}  // namespace

QList<CliCommand> configCommands() {
  return {
      {QStringLiteral("xray-config"), QStringLiteral("KEYFILE PROXY_PORT API_PORT [--proxy]"),
       QStringLiteral("prints the Xray configuration of the key stored in KEYFILE (VPN mode, or proxy mode with "
                      "--proxy); the probe address comes from the settings (KELMO_SETTINGS)"),
       &xrayConfig},
      {QStringLiteral("tun-config"), QStringLiteral("SOCKS_PORT CLASH_PORT"),
       QStringLiteral("prints the sing-box configuration for Xray's SOCKS port and the clash API port"), &tunConfig},
  };
}
