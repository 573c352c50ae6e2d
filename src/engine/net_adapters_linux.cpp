#include "engine/net_adapters.h"

#include "base/json.h"
#include "engine/get_config.h"


namespace {

// Our TUN links (sing-box names them after the configuration) that no process holds any more: a
// link held by a running sing-box has a carrier (LOWER_UP), a left-over one has none.
QStringList staleLinks(const QByteArray &ipJson) {
  QStringList names;
  const Json links = Json::parse(ipJson.constData(), ipJson.constData() + ipJson.size(), nullptr, false);
  if (!links.is_array()) return names;
  for (const Json &link : links) {
    if (!link.is_object() || link.value("ifname", std::string()) != GetConfig::kTunInterfaceName.toStdString()) continue;
    const Json flags = link.value("flags", Json::array());
    const bool carrier = flags.is_array() && std::find(flags.begin(), flags.end(), "LOWER_UP") != flags.end();
    if (!carrier) names.append(QString::fromStdString(link["ifname"].get<std::string>()));
  }
  return names;
}

const NetAdapters::Command kListTunLinks{QStringLiteral("ip"),
                                         {QStringLiteral("-j"), QStringLiteral("link"), QStringLiteral("show"),
                                          QStringLiteral("type"), QStringLiteral("tun")}};

}  // namespace

NetAdapters::Options NetAdapters::systemOptions() {
  Options options;
  options.count = kListTunLinks;
  options.readCount = [](const QByteArray &output) -> std::optional<int> {
    // Anything but a JSON list is a failure of `ip`, not "no links".
    const auto parsed = Json::parse(output.constData(), output.constData() + output.size(), nullptr, false);
    if (!parsed.is_array()) return std::nullopt;
    return int(staleLinks(output).size());
  };
  options.remove = kListTunLinks;
  options.removeEach = [](const QByteArray &output) {
    QList<Command> commands;
    for (const QString &name : staleLinks(output))
      commands.append({QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("delete"), name}});
    return commands;
  };
  return options;
}
