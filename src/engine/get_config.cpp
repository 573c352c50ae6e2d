#include "engine/get_config.h"

#include "base/log.h"
#include "engine/compact_json.h"

#include <QStringList>

namespace {

// Entries the balancer never picks on its own while another entry is usable.
bool isPrimary(const VlessStaticNew &entry) {
  for (const char *country : {"Russia", "Ukraine", "Albania"}) {
    if (entry.title.contains(QLatin1String(country))) return false;
  }
  return !entry.hasTag(QStringLiteral("Белые списки")) && !entry.hasTag(QStringLiteral("Gemini, Roblox"));
}

void writeStreamSettings(CompactJson &json, const VlessStaticNew &entry) {
  json.key("streamSettings").beginObject().member("network", entry.params->type).member("security", entry.params->security);
  if (entry.params->security == QLatin1String("reality")) {
    json.key("realitySettings")
        .beginObject()
        .member("fingerprint", entry.params->fingerprint)
        .member("serverName", entry.params->sni)
        .member("publicKey", entry.params->publicKey.value_or(QString()))
        .member("shortId", entry.params->shortId.value_or(QString()))
        .end();
  }
  if (entry.params->security == QLatin1String("tls")) {
    json.key("tlsSettings")
        .beginObject()
        .member("allowInsecure", false)
        .member("serverName", entry.params->sni)
        .member("fingerprint", entry.params->fingerprint);
    if (entry.params->alpn) {
      json.key("alpn").beginArray();
      for (const QString &protocol : *entry.params->alpn) json.value(protocol);
      json.end();
    }
    json.end();
  }
  if (entry.params->type == QLatin1String("xhttp") && entry.params->xhttpParams) {
    json.key("xhttpSettings")
        .beginObject()
        .member("host", "")
        .member("mode", entry.params->xhttpParams->mode)
        .member("path", entry.params->xhttpParams->path)
        .member("scMaxConcurrentPosts", 10)
        .member("scMaxEachPostBytes", 1000000)
        .member("scMinPostsIntervalMs", 30)
        .end();
  }
  if (entry.params->type == QLatin1String("ws") && entry.params->wsParams) {
    // An empty path or host counts as none, as in a link without them.
    const QString &path = entry.params->wsParams->path;
    const QString &host = entry.params->wsParams->host;
    json.key("wsSettings")
        .beginObject()
        .member("path", path.isEmpty() ? QStringLiteral("/") : path)
        .key("headers")
        .beginObject()
        .member("Host", host.isEmpty() ? entry.params->sni : host)
        .end()
        .end();
  }
  json.end();
}

void writeOutbound(CompactJson &json, const VlessStaticNew &entry) {
  json.beginObject().member("protocol", "vless").member("tag", entry.tag);
  json.key("settings").beginObject().key("vnext").beginArray().beginObject();
  json.member("address", entry.address).member("port", entry.port);
  json.key("users")
      .beginArray()
      .beginObject()
      .member("id", entry.params->uuid)
      .member("flow", entry.params->flow.value_or(QString()))
      .member("encryption", "none")
      .end()
      .end();
  json.end().end().end();
  writeStreamSettings(json, entry);
  if (entry.params->muxConcurrency)
    json.key("mux").beginObject().member("enabled", true).member("concurrency", *entry.params->muxConcurrency).end();
  if (entry.params->fragmentParams) {
    json.key("fragment")
        .beginObject()
        .member("packets", entry.params->fragmentParams->packets)
        .member("length", entry.params->fragmentParams->lenght)
        .member("interval", entry.params->fragmentParams->interval)
        .end();
  }
  json.end();
}

void writeTexts(CompactJson &json, const QStringList &texts) {
  json.beginArray();
  for (const QString &text : texts) json.value(text);
  json.end();
}

}  // namespace

QString GetConfig::_validateForXray(const VlessStaticNew &entry) {
  const auto blank = [](const QString &value) { return VlessStaticNew::isBlankParam(value); };
  if (blank(entry.address)) return QStringLiteral("blank address");
  if (blank(entry.params->uuid)) return QStringLiteral("blank uuid");
  if (blank(entry.params->sni)) return QStringLiteral("blank sni");
  if (blank(entry.params->fingerprint)) return QStringLiteral("blank fingerprint");
  if (entry.params->security == QLatin1String("reality")) {
    if (VlessStaticNew::isBlankParam(entry.params->publicKey))
      return QStringLiteral("reality with blank publicKey (value=\"") + entry.params->publicKey.value_or(QStringLiteral("null")) +
             QStringLiteral("\")");
    if (VlessStaticNew::isBlankParam(entry.params->shortId))
      return QStringLiteral("reality with blank shortId (value=\"") + entry.params->shortId.value_or(QStringLiteral("null")) +
             QStringLiteral("\")");
  } else if (entry.params->security != QLatin1String("tls")) {
    return QStringLiteral("unsupported security \"") + entry.params->security + QStringLiteral("\"");
  }
  if (entry.params->type == QLatin1String("xhttp")) {
    if (!entry.params->xhttpParams) return QStringLiteral("xhttp without xhttpParams");
    if (blank(entry.params->xhttpParams->mode)) return QStringLiteral("xhttp with blank mode");
    if (blank(entry.params->xhttpParams->path)) return QStringLiteral("xhttp with blank path");
  } else if (entry.params->type == QLatin1String("ws") && !entry.params->wsParams) {
    return QStringLiteral("ws without wsParams");
  }
  return {};
}

QByteArray GetConfig::xrayVless(const VpnKeyNew &key, int proxyPort, int apiPort, bool isProxy, const QString &probeUrl) {
  QList<const VlessStaticNew *> usable;
  QStringList observed;
  QStringList primary;
  QStringList logLines;
  for (const VlessStaticNew &entry : key.vlessStatics) {
    const QString reason = _validateForXray(entry);
    if (!reason.isEmpty()) {
      logLines.append(QStringLiteral("xrayVless: skipping outbound tag=") + entry.tag + QStringLiteral(" title=\"") +
                      entry.title + QStringLiteral("\" address=") + entry.address + QStringLiteral(" security=") +
                      entry.params->security + QStringLiteral(" type=") + entry.params->type + QStringLiteral(" — ") + reason);
      continue;
    }
    // The REALITY values themselves never reach the log.
    logLines.append(QStringLiteral("xrayVless: building outbound tag=") + entry.tag + QStringLiteral(" title=\"") +
                    entry.title + QStringLiteral("\" address=") + entry.address + QLatin1Char(':') +
                    QString::number(entry.port) + QStringLiteral(" security=") + entry.params->security +
                    QStringLiteral(" type=") + entry.params->type + QStringLiteral(" sni=") + entry.params->sni +
                    QStringLiteral(" pbk=") + (entry.params->publicKey ? QStringLiteral("<set>") : QStringLiteral("null")) +
                    QStringLiteral(" sid=") + (entry.params->shortId ? QStringLiteral("<set>") : QStringLiteral("null")));
    if (isPrimary(entry)) primary.append(entry.tag);
    observed.append(entry.tag);
    usable.append(&entry);
  }
  // One write for all the lines of this build, however many entries the key has.
  Log::logAll(logLines);

  CompactJson json(2048 + 800 * usable.size());
  json.beginObject().member("keyID", key.id);
  json.key("log").beginObject().member("loglevel", "warning").end();
  json.key("dns").beginObject().key("servers").beginArray();
  for (const char *server : {"1.1.1.1", "8.8.8.8"})
    json.beginObject().member("address", server).member("port", 53).key("domains").beginArray().end().end();
  json.end().member("queryStrategy", "UseIP").end();

  json.key("inbounds").beginArray();
  json.beginObject()
      .member("listen", "127.0.0.1")
      .member("port", proxyPort)
      .member("protocol", isProxy ? "http" : "socks")
      .key("settings")
      .beginObject()
      .member("auth", "noauth")
      .member("udp", true)
      .end()
      .key("sniffing")
      .beginObject()
      .member("enabled", true)
      .key("destOverride")
      .beginArray()
      .value("http")
      .value("tls")
      .end()
      .end()
      .member("tag", "socks-in")
      .end();
  json.beginObject()
      .member("tag", "api-in")
      .member("listen", "127.0.0.1")
      .member("port", apiPort)
      .member("protocol", "dokodemo-door")
      .key("settings")
      .beginObject()
      .member("address", "127.0.0.1")
      .end()
      .end();
  json.end();

  json.key("outbounds").beginArray();
  for (const VlessStaticNew *entry : std::as_const(usable)) writeOutbound(json, *entry);
  json.beginObject().member("protocol", "dns").member("tag", "dns-out").end();
  json.end();

  json.key("api").beginObject().member("tag", "api").key("services").beginArray();
  json.value("RoutingService").value("ObservatoryService").end().end();

  json.key("observatory").beginObject().key("subjectSelector");
  writeTexts(json, observed);
  json.member("probeURL", probeUrl).member("probeInterval", "300s").member("enableConcurrency", true).end();

  json.key("routingSettings").beginObject().member("enableStats", true).end();

  json.key("routing").beginObject().member("domainStrategy", "IPIfNonMatch");
  json.key("balancers").beginArray().beginObject().member("tag", kBalancerTag).key("selector");
  // Without a primary entry the balancer chooses among all of them.
  writeTexts(json, primary.isEmpty() ? observed : primary);
  json.key("strategy").beginObject().member("type", "leastPing").end().end().end();
  json.key("rules").beginArray();
  json.beginObject()
      .member("type", "field")
      .member("port", 53)
      .member("network", "udp,tcp")
      .member("outboundTag", "dns-out")
      .end();
  json.beginObject().member("type", "field").key("protocol").beginArray().value("dns").end();
  json.member("outboundTag", "dns-out").end();
  json.beginObject().key("inboundTag").beginArray().value("api-in").end().member("outboundTag", "api").end();
  json.beginObject().member("ruleTag", "mainrule").key("inboundTag").beginArray().value("socks-in").end();
  json.member("balancerTag", kBalancerTag).end();
  json.end().end();
  json.end();
  return json.utf8();
}

QByteArray GetConfig::singBoxTun(int socksPort, int clashApiPort) {
  CompactJson json;
  json.beginObject();
  json.key("log")
      .beginObject()
      .member("disabled", false)
      .member("level", "warning")
      .member("output", "lib_win/sing-box.log")
      .member("timestamp", true)
      .end();
  json.key("inbounds").beginArray().beginObject();
  json.member("tag", "tun-in")
      .member("type", "tun")
      .member("interface_name", kTunInterfaceName)
      .member("domain_strategy", "prefer_ipv4")
      .key("address")
      .beginArray()
      .value("172.17.0.1/30")
      .end()
      .member("mtu", 1280)
      .member("stack", "system")
      .member("auto_route", true)
      .member("strict_route", true)
      .member("sniff_override_destination", true);
  json.end().end();
  json.key("outbounds").beginArray();
  json.beginObject()
      .member("type", "socks")
      .member("tag", "socks-out")
      .member("server", "127.0.0.1")
      .member("server_port", socksPort)
      .member("version", "5")  // a text, as sing-box wants it
      .end();
  json.beginObject().member("type", "direct").member("tag", "direct").end();
  json.end();
  json.key("route").beginObject().member("auto_detect_interface", true).key("rules").beginArray();
  // Xray's own traffic must leave directly, so its rule comes first.
  json.beginObject().key("process_name").beginArray().value("xray").value("xray.exe").end();
  json.member("outbound", "direct").end();
  json.beginObject().member("network", "tcp,udp").member("outbound", "socks-out").end();
  json.end().member("final", "socks-out").end();
  json.key("experimental")
      .beginObject()
      .key("clash_api")
      .beginObject()
      .member("external_controller", QStringLiteral("127.0.0.1:") + QString::number(clashApiPort))
      .end()
      .end();
  json.end();
  return json.utf8();
}
