#include "engine/get_config.h"

#include "app/log.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::string text(const QString &value) { return value.toStdString(); }

// Entries the balancer never picks on its own while another entry is usable.
bool isPrimary(const VlessStaticNew &entry) {
  for (const char *country : {"Russia", "Ukraine", "Albania"}) {
    if (entry.title.contains(QLatin1String(country))) return false;
  }
  return !entry.hasTag(QStringLiteral("Белые списки")) && !entry.hasTag(QStringLiteral("Gemini, Roblox"));
}

Json streamSettings(const VlessStaticNew &entry) {
  Json stream = {{"network", text(entry.type)}, {"security", text(entry.security)}};
  if (entry.security == QLatin1String("reality")) {
    stream["realitySettings"] = {{"fingerprint", text(entry.fingerprint)},
                                 {"serverName", text(entry.sni)},
                                 {"publicKey", text(entry.publicKey.value_or(QString()))},
                                 {"shortId", text(entry.shortId.value_or(QString()))}};
  }
  if (entry.security == QLatin1String("tls")) {
    Json tls = {{"allowInsecure", false}, {"serverName", text(entry.sni)}, {"fingerprint", text(entry.fingerprint)}};
    if (entry.alpn) {
      Json alpn = Json::array();
      for (const QString &protocol : *entry.alpn) alpn.push_back(text(protocol));
      tls["alpn"] = std::move(alpn);
    }
    stream["tlsSettings"] = std::move(tls);
  }
  if (entry.type == QLatin1String("xhttp") && entry.xhttpParams) {
    stream["xhttpSettings"] = {{"host", ""},
                               {"mode", text(entry.xhttpParams->mode)},
                               {"path", text(entry.xhttpParams->path)},
                               {"scMaxConcurrentPosts", 10},
                               {"scMaxEachPostBytes", 1000000},
                               {"scMinPostsIntervalMs", 30}};
  }
  if (entry.type == QLatin1String("ws") && entry.wsParams) {
    // An empty path or host counts as none, as in a link without them.
    const QString path = entry.wsParams->path.isEmpty() ? QStringLiteral("/") : entry.wsParams->path;
    const QString host = entry.wsParams->host.isEmpty() ? entry.sni : entry.wsParams->host;
    stream["wsSettings"] = {{"path", text(path)}, {"headers", {{"Host", text(host)}}}};
  }
  return stream;
}

Json outbound(const VlessStaticNew &entry) {
  Json user = {{"id", text(entry.uuid)}, {"flow", text(entry.flow.value_or(QString()))}, {"encryption", "none"}};
  Json server = {{"address", text(entry.address)}, {"port", entry.port}, {"users", Json::array({std::move(user)})}};
  Json out = {{"protocol", "vless"},
              {"tag", text(entry.tag)},
              {"settings", {{"vnext", Json::array({std::move(server)})}}},
              {"streamSettings", streamSettings(entry)}};
  if (entry.muxConcurrency) out["mux"] = {{"enabled", true}, {"concurrency", *entry.muxConcurrency}};
  if (entry.fragmentParams) {
    out["fragment"] = {{"packets", text(entry.fragmentParams->packets)},
                       {"length", text(entry.fragmentParams->lenght)},
                       {"interval", text(entry.fragmentParams->interval)}};
  }
  return out;
}

QString dump(const Json &json) {
  return QString::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

QString GetConfig::_validateForXray(const VlessStaticNew &entry) {
  const auto blank = [](const QString &value) { return VlessStaticNew::isBlankParam(value); };
  if (blank(entry.address)) return QStringLiteral("blank address");
  if (blank(entry.uuid)) return QStringLiteral("blank uuid");
  if (blank(entry.sni)) return QStringLiteral("blank sni");
  if (blank(entry.fingerprint)) return QStringLiteral("blank fingerprint");
  if (entry.security == QLatin1String("reality")) {
    if (VlessStaticNew::isBlankParam(entry.publicKey))
      return QStringLiteral("reality with blank publicKey (value=\"") + entry.publicKey.value_or(QStringLiteral("null")) +
             QStringLiteral("\")");
    if (VlessStaticNew::isBlankParam(entry.shortId))
      return QStringLiteral("reality with blank shortId (value=\"") + entry.shortId.value_or(QStringLiteral("null")) +
             QStringLiteral("\")");
  } else if (entry.security != QLatin1String("tls")) {
    return QStringLiteral("unsupported security \"") + entry.security + QStringLiteral("\"");
  }
  if (entry.type == QLatin1String("xhttp")) {
    if (!entry.xhttpParams) return QStringLiteral("xhttp without xhttpParams");
    if (blank(entry.xhttpParams->mode)) return QStringLiteral("xhttp with blank mode");
    if (blank(entry.xhttpParams->path)) return QStringLiteral("xhttp with blank path");
  } else if (entry.type == QLatin1String("ws") && !entry.wsParams) {
    return QStringLiteral("ws without wsParams");
  }
  return {};
}

QString GetConfig::xrayVless(const QString &keyId, const QList<VlessStaticNew> &vlessStatics, int proxyPort,
                             int apiPort, bool isProxy, const QString &probeUrl) {
  Json outbounds = Json::array();
  Json observed = Json::array();
  Json primary = Json::array();
  for (const VlessStaticNew &entry : vlessStatics) {
    const QString reason = _validateForXray(entry);
    if (!reason.isEmpty()) {
      Log::log(QStringLiteral("xrayVless: skipping outbound tag=") + entry.tag + QStringLiteral(" title=\"") +
               entry.title + QStringLiteral("\" address=") + entry.address + QStringLiteral(" security=") +
               entry.security + QStringLiteral(" type=") + entry.type + QStringLiteral(" — ") + reason);
      continue;
    }
    // The REALITY values themselves never reach the log.
    Log::log(QStringLiteral("xrayVless: building outbound tag=") + entry.tag + QStringLiteral(" title=\"") +
             entry.title + QStringLiteral("\" address=") + entry.address + QLatin1Char(':') +
             QString::number(entry.port) + QStringLiteral(" security=") + entry.security + QStringLiteral(" type=") +
             entry.type + QStringLiteral(" sni=") + entry.sni + QStringLiteral(" pbk=") +
             (entry.publicKey ? QStringLiteral("<set>") : QStringLiteral("null")) + QStringLiteral(" sid=") +
             (entry.shortId ? QStringLiteral("<set>") : QStringLiteral("null")));
    if (isPrimary(entry)) primary.push_back(text(entry.tag));
    observed.push_back(text(entry.tag));
    outbounds.push_back(outbound(entry));
  }
  outbounds.push_back({{"protocol", "dns"}, {"tag", "dns-out"}});
  // Without a primary entry the balancer chooses among all of them.
  Json selector = primary.empty() ? observed : std::move(primary);

  Json config = {
      {"keyID", text(keyId)},
      {"log", {{"loglevel", "warning"}}},
      {"dns",
       {{"servers",
         {{{"address", "1.1.1.1"}, {"port", 53}, {"domains", Json::array()}},
          {{"address", "8.8.8.8"}, {"port", 53}, {"domains", Json::array()}}}},
        {"queryStrategy", "UseIP"}}},
      {"inbounds",
       {{{"listen", "127.0.0.1"},
         {"port", proxyPort},
         {"protocol", isProxy ? "http" : "socks"},
         {"settings", {{"auth", "noauth"}, {"udp", true}}},
         {"sniffing", {{"enabled", true}, {"destOverride", {"http", "tls"}}}},
         {"tag", "socks-in"}},
        {{"tag", "api-in"},
         {"listen", "127.0.0.1"},
         {"port", apiPort},
         {"protocol", "dokodemo-door"},
         {"settings", {{"address", "127.0.0.1"}}}}}},
      {"outbounds", std::move(outbounds)},
      {"api", {{"tag", "api"}, {"services", {"RoutingService", "ObservatoryService"}}}},
      {"observatory",
       {{"subjectSelector", std::move(observed)},
        {"probeURL", text(probeUrl)},
        {"probeInterval", "300s"},
        {"enableConcurrency", true}}},
      {"routingSettings", {{"enableStats", true}}},
      {"routing",
       {{"domainStrategy", "IPIfNonMatch"},
        {"balancers",
         {{{"tag", text(kBalancerTag)}, {"selector", std::move(selector)}, {"strategy", {{"type", "leastPing"}}}}}},
        {"rules",
         {{{"type", "field"}, {"port", 53}, {"network", "udp,tcp"}, {"outboundTag", "dns-out"}},
          {{"type", "field"}, {"protocol", {"dns"}}, {"outboundTag", "dns-out"}},
          {{"inboundTag", {"api-in"}}, {"outboundTag", "api"}},
          {{"ruleTag", "mainrule"}, {"inboundTag", {"socks-in"}}, {"balancerTag", text(kBalancerTag)}}}}}}};
  return dump(config);
}

QString GetConfig::singBoxTun(int socksPort, int clashApiPort) {
  const Json config = {
      {"log", {{"disabled", false}, {"level", "warning"}, {"output", "lib_win/sing-box.log"}, {"timestamp", true}}},
      {"inbounds",
       {{{"tag", "tun-in"},
         {"type", "tun"},
         {"interface_name", text(kTunInterfaceName)},
         {"domain_strategy", "prefer_ipv4"},
         {"address", {"172.17.0.1/30"}},
         {"mtu", 1280},
         {"stack", "system"},
         {"auto_route", true},
         {"strict_route", true},
         {"sniff_override_destination", true}}}},
      {"outbounds",
       {{{"type", "socks"}, {"tag", "socks-out"}, {"server", "127.0.0.1"}, {"server_port", socksPort}, {"version", "5"}},
        {{"type", "direct"}, {"tag", "direct"}}}},
      {"route",
       {{"auto_detect_interface", true},
        {"rules",
         {{{"process_name", {"xray", "xray.exe"}}, {"outbound", "direct"}},
          {{"network", "tcp,udp"}, {"outbound", "socks-out"}}}},
        {"final", "socks-out"}}},
      {"experimental", {{"clash_api", {{"external_controller", "127.0.0.1:" + std::to_string(clashApiPort)}}}}}};
  return dump(config);
}
