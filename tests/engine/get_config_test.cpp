/*
 * Tests GetConfig::xrayVless, which turns a key's VLESS entries into the Xray configuration text.
 * It also tests GetConfig::_validateForXray, which gives the reason an entry cannot be used or an
 * empty text, and GetConfig::singBoxTun, which writes the TUN configuration that sends traffic to
 * Xray's socks port. Whole texts are compared exactly, so member order counts, while single parts
 * are read back through ordered_json. LogCapture collects what building logs, and the last test
 * runs both texts through the fake core program to confirm they load.
 */
#include "engine/get_config.h"

#include "support/fake_core_process.h"
#include "support/log_capture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <ostream>

using nlohmann::ordered_json;

namespace {

// Handed to xrayVless and written unchanged as the observatory's probeURL.
const QString kProbe = QStringLiteral("http://check.kelmo.invalid/generate_204");

// A complete reality entry over tcp that passes validation; other tests copy it and change one
// field.
VlessStaticNew realityEntry() {
  VlessStaticNew entry;
  entry.tag = QStringLiteral("tag-nl");
  entry.title = QStringLiteral("Netherlands 2");
  entry.address = QStringLiteral("nl.example.com");
  entry.port = 443;
  // edit() returns the entry's VlessParams for writing.
  VlessParams &p = entry.params.edit();
  p.uuid = QStringLiteral("0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11");
  p.sni = QStringLiteral("www.example.com");
  p.security = QStringLiteral("reality");
  p.publicKey = QStringLiteral("Zl3pVg6dHqA0rS1b");
  p.shortId = QStringLiteral("ab12");
  p.fingerprint = QStringLiteral("chrome");
  p.flow = QStringLiteral("xtls-rprx-vision");
  p.type = QStringLiteral("tcp");
  return entry;
}

// A tls entry over xhttp that also sets alpn, mux concurrency and fragment, the optional parts the
// reality entry leaves out.
VlessStaticNew tlsEntry() {
  VlessStaticNew entry;
  entry.tag = QStringLiteral("tag-ru");
  entry.title = QStringLiteral("Russia 1");
  entry.address = QStringLiteral("ru.example.com");
  entry.port = 8443;
  VlessParams &p = entry.params.edit();
  p.uuid = QStringLiteral("5c2d7e90-1f3a-4b6c-8d9e-0a1b2c3d4e5f");
  p.sni = QStringLiteral("cdn.example.com");
  p.security = QStringLiteral("tls");
  p.fingerprint = QStringLiteral("firefox");
  p.type = QStringLiteral("xhttp");
  // xhttp needs xhttpParams with a non-blank mode and path, or validation skips the entry.
  p.xhttpParams = XhttpParams{QStringLiteral("auto"), QStringLiteral("/x")};
  p.alpn = QStringList{QStringLiteral("h2"), QStringLiteral("http/1.1")};
  // Written on the outbound as mux, enabled, with this concurrency.
  p.muxConcurrency = 8;
  // Written on the outbound's fragment member as packets, length and interval, in that order.
  p.fragmentParams = FragmentParams{QStringLiteral("tlshello"), QStringLiteral("100-200"), QStringLiteral("10-20")};
  return entry;
}

// The fixture key in VPN mode, member for member as the core reads it.
const char *const kFixtureVpn =
    R"({"keyID":"key-1","log":{"loglevel":"warning"},"dns":{"servers":[{"address":"1.1.1.1","port":53,"doma)"
    R"(ins":[]},{"address":"8.8.8.8","port":53,"domains":[]}],"queryStrategy":"UseIP"},"inbounds":[{"listen)"
    R"(":"127.0.0.1","port":13500,"protocol":"socks","settings":{"auth":"noauth","udp":true},"sniffing":{"e)"
    R"(nabled":true,"destOverride":["http","tls"]},"tag":"socks-in"},{"tag":"api-in","listen":"127.0.0.1",")"
    R"(port":13600,"protocol":"dokodemo-door","settings":{"address":"127.0.0.1"}}],"outbounds":[{"protocol")"
    R"(:"vless","tag":"tag-nl","settings":{"vnext":[{"address":"nl.example.com","port":443,"users":[{"id":")"
    R"(0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11","flow":"xtls-rprx-vision","encryption":"none"}]}]},"streamSett)"
    R"(ings":{"network":"tcp","security":"reality","realitySettings":{"fingerprint":"chrome","serverName":")"
    R"(www.example.com","publicKey":"Zl3pVg6dHqA0rS1b","shortId":"ab12"}}},{"protocol":"vless","tag":"tag-r)"
    R"(u","settings":{"vnext":[{"address":"ru.example.com","port":8443,"users":[{"id":"5c2d7e90-1f3a-4b6c-8)"
    R"(d9e-0a1b2c3d4e5f","flow":"","encryption":"none"}]}]},"streamSettings":{"network":"xhttp","security":)"
    R"("tls","tlsSettings":{"allowInsecure":false,"serverName":"cdn.example.com","fingerprint":"firefox","a)"
    R"(lpn":["h2","http/1.1"]},"xhttpSettings":{"host":"","mode":"auto","path":"/x","scMaxConcurrentPosts":)"
    R"(10,"scMaxEachPostBytes":1000000,"scMinPostsIntervalMs":30}},"mux":{"enabled":true,"concurrency":8},")"
    R"(fragment":{"packets":"tlshello","length":"100-200","interval":"10-20"}},{"protocol":"dns","tag":"dns)"
    R"(-out"}],"api":{"tag":"api","services":["RoutingService","ObservatoryService"]},"observatory":{"subje)"
    R"(ctSelector":["tag-nl","tag-ru"],"probeURL":"http://check.kelmo.invalid/generate_204","probeInterval")"
    R"(:"300s","enableConcurrency":true},"routingSettings":{"enableStats":true},"routing":{"domainStrategy")"
    R"(:"IPIfNonMatch","balancers":[{"tag":"auto-leastping","selector":["tag-nl"],"strategy":{"type":"least)"
    R"(Ping"}}],"rules":[{"type":"field","port":53,"network":"udp,tcp","outboundTag":"dns-out"},{"type":"fi)"
    R"(eld","protocol":["dns"],"outboundTag":"dns-out"},{"inboundTag":["api-in"],"outboundTag":"api"},{"rul)"
    R"(eTag":"mainrule","inboundTag":["socks-in"],"balancerTag":"auto-leastping"}]}})";

// The exact singBoxTun text for socks port 13500 and clash API port 13900.
const char *const kSingBox13500And13900 =
    R"({"log":{"disabled":false,"level":"warning","output":"lib_win/sing-box.log","timestamp":true},"inboun)"
    R"(ds":[{"tag":"tun-in","type":"tun","interface_name":"KelmoVPN","domain_strategy":"prefer_ipv4","addre)"
    R"(ss":["172.17.0.1/30"],"mtu":1280,"stack":"system","auto_route":true,"strict_route":true,"sniff_overr)"
    R"(ide_destination":true}],"outbounds":[{"type":"socks","tag":"socks-out","server":"127.0.0.1","server_)"
    R"(port":13500,"version":"5"},{"type":"direct","tag":"direct"}],"route":{"auto_detect_interface":true,")"
    R"(rules":[{"process_name":["xray","xray.exe"],"outbound":"direct"},{"network":"tcp,udp","outbound":"so)"
    R"(cks-out"}],"final":"socks-out"},"experimental":{"clash_api":{"external_controller":"127.0.0.1:13900")"
    R"(}}})";

// Wraps the entries in a fixed key and builds with socks port 13500 and api port 13600, the ports
// that appear in kFixtureVpn. isProxy selects the proxy-mode inbound.
std::string build(const QList<VlessStaticNew> &entries, bool isProxy = false) {
  VpnKeyNew key;
  key.id = QStringLiteral("key-1");
  key.title = QStringLiteral("Fixture");
  key.vlessStatics = entries;
  return GetConfig::xrayVless(key, 13500, 13600, isProxy, kProbe).toStdString();
}

// ordered_json keeps members in the order they were read, so dump() gives them back in the order
// the builder wrote them.
ordered_json parsed(const std::string &text) { return ordered_json::parse(text); }

TEST(XrayVless, FixtureKeyIsExactInBothModes) {
  LogCapture log;
  const std::string vpn = build({realityEntry(), tlsEntry()});
  // The fixture text is compared character for character, so any change in member order or
  // formatting fails here.
  EXPECT_EQ(vpn, kFixtureVpn);
  // Proxy mode changes only the first inbound's protocol.
  std::string proxy = kFixtureVpn;
  const std::string socks = R"("protocol":"socks")";
  // find hits the inbound's protocol because the inbounds come before the outbounds in the text.
  proxy.replace(proxy.find(socks), socks.size(), R"("protocol":"http")");
  EXPECT_EQ(build({realityEntry(), tlsEntry()}, true), proxy);
  // The same key and ports give the same text.
  EXPECT_EQ(build({realityEntry(), tlsEntry()}), vpn);
}

// One line per entry in entry order. A skipped entry gives its reason instead of port and sni, and
// reality keys appear only as <set> or null.
TEST(XrayVless, LogsEachEntryWithoutRealityValues) {
  LogCapture log;
  VlessStaticNew unusable = realityEntry();
  unusable.tag = QStringLiteral("tag-none");
  unusable.title = QStringLiteral("Plain");
  unusable.params.edit().security = QStringLiteral("none");
  build({realityEntry(), unusable, tlsEntry()});
  EXPECT_EQ(log.messages(),
            (QStringList{
                QStringLiteral("xrayVless: building outbound tag=tag-nl title=\"Netherlands 2\" address=nl.example.com:443 "
                               "security=reality type=tcp sni=www.example.com pbk=<set> sid=<set>"),
                QStringLiteral("xrayVless: skipping outbound tag=tag-none title=\"Plain\" address=nl.example.com "
                               "security=none type=tcp — unsupported security \"none\""),
                QStringLiteral("xrayVless: building outbound tag=tag-ru title=\"Russia 1\" address=ru.example.com:8443 "
                               "security=tls type=xhttp sni=cdn.example.com pbk=null sid=null")}));
  // Neither the public key, the short id nor the uuid may appear anywhere in the log.
  for (const QString &line : log.messages()) {
    EXPECT_FALSE(line.contains(QStringLiteral("Zl3pVg6dHqA0rS1b")));
    EXPECT_FALSE(line.contains(QStringLiteral("ab12")));
    EXPECT_FALSE(line.contains(QStringLiteral("0b8f4a3e")));
  }
}

// An entry stored before links with control characters were refused still reaches the log, which
// writes them as escapes: the file stays text, one line per entry.
TEST(XrayVless, LogsControlCharactersOfATitleEscaped) {
  LogCapture log;
  VlessStaticNew stored = realityEntry();
  stored.title = QStringLiteral("Nether") + QChar(0) + QStringLiteral("lands\x1b[2J\n2");
  // Building logs the title of the only entry, which is how the control characters reach the log.
  build({stored});
  ASSERT_EQ(log.messages().size(), 1);
  EXPECT_TRUE(log.messages().first().contains(QStringLiteral("title=\"Nether\\u0000lands\\u001b[2J\\n2\"")))
      << log.messages().first().toStdString();
  // The log file itself is read back, not just the captured messages.
  QFile file(*Log::logFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  // The raw control characters never reach the file, and the single entry's line ends in the only
  // newline.
  EXPECT_FALSE(written.contains('\0'));
  EXPECT_FALSE(written.contains('\x1b'));
  EXPECT_EQ(written.count('\n'), 1);
}

// The reality entry renamed and retagged, for cases where only classification matters.
VlessStaticNew titled(const QString &tag, const QString &title, const QStringList &tags = {}) {
  VlessStaticNew entry = realityEntry();
  entry.tag = tag;
  entry.title = title;
  entry.tags = tags;
  return entry;
}

struct SelectorCase {
  const char *name;
  QList<VlessStaticNew> entries;
  // Expected balancer selector tags, in entry order.
  std::vector<std::string> selector;
};

// Names the case in test listings.
void PrintTo(const SelectorCase &c, std::ostream *out) { *out << c.name; }

class XrayVlessSelector : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(XrayVlessSelector, HoldsThePrimaryEntriesOrAllWhenThereAreNone) {
  const SelectorCase &c = GetParam();
  LogCapture log;
  const ordered_json config = parsed(build(c.entries));
  std::vector<std::string> observed;
  // All cases use valid entries, so every tag is observed, in entry order.
  for (const VlessStaticNew &entry : c.entries) observed.push_back(entry.tag.toStdString());
  // Every usable entry is built and observed, primary or not.
  EXPECT_EQ(config["observatory"]["subjectSelector"], ordered_json(observed));
  // One outbound per entry plus the dns outbound.
  EXPECT_EQ(config["outbounds"].size(), c.entries.size() + 1);
  EXPECT_EQ(config["routing"]["balancers"][0]["selector"], ordered_json(c.selector));
}

// Titles naming Russia, Ukraine or Albania keep an entry out of the balancer, and so do the tag in
// the GeminiTagExcluded case and white-list tags. When no entry is left, the selector holds every
// entry instead.
INSTANTIATE_TEST_SUITE_P(
    Entries, XrayVlessSelector,
    ::testing::Values(
        SelectorCase{"RussiaAndPlain", {titled("a", "Russia 1"), titled("b", "Germany")}, {"b"}},
        SelectorCase{"UkraineAndAlbania", {titled("a", "Ukraine"), titled("b", "Albania 3"), titled("c", "Spain")}, {"c"}},
        SelectorCase{"CountryNamesAreCaseSensitive", {titled("a", "russia"), titled("b", "Germany")}, {"a", "b"}},
        SelectorCase{"OnlyWhiteListTagged",
                     {titled("a", "Germany", {"Белые списки"}), titled("b", "France", {"белые СПИСКИ 2"})},
                     {"a", "b"}},
        SelectorCase{"GeminiTagExcluded", {titled("a", "USA", {"Gemini, Roblox"}), titled("b", "Japan")}, {"b"}},
        SelectorCase{"AllExcluded", {titled("a", "Russia"), titled("b", "Ukraine")}, {"a", "b"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(XrayVless, KeyWithoutUsableEntriesStillGivesAConfiguration) {
  LogCapture log;
  VlessStaticNew unusable = realityEntry();
  // An sni of "null" counts as blank, so the only entry is skipped.
  unusable.params.edit().sni = QStringLiteral("null");
  const ordered_json config = parsed(build({unusable}));
  // What remains is the dns outbound alone, an empty observatory list and an empty balancer
  // selector, and the skip is logged once.
  EXPECT_EQ(config["outbounds"], ordered_json::parse(R"([{"protocol":"dns","tag":"dns-out"}])"));
  EXPECT_EQ(config["observatory"]["subjectSelector"], ordered_json::array());
  EXPECT_EQ(config["routing"]["balancers"][0]["selector"], ordered_json::array());
  EXPECT_EQ(log.messages().size(), 1);
}

struct StreamCase {
  const char *name;
  VlessStaticNew entry;
  const char *streamSettings;
};

// Names the case in test listings.
void PrintTo(const StreamCase &c, std::ostream *out) { *out << c.name; }

// tlsEntry moved to another transport: its xhttp params are dropped and alpn is replaced, staying
// unset unless given.
VlessStaticNew tls(const QString &type, std::optional<QStringList> alpn = std::nullopt) {
  VlessStaticNew entry = tlsEntry();
  VlessParams &p = entry.params.edit();
  p.type = type;
  p.xhttpParams.reset();
  p.alpn = std::move(alpn);
  return entry;
}

// A tls entry over ws with the given path and Host header.
VlessStaticNew ws(const QString &path, const QString &host) {
  VlessStaticNew entry = tls(QStringLiteral("ws"));
  entry.params.edit().wsParams = WsParams{path, host};
  return entry;
}

class XrayVlessStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(XrayVlessStream, WritesTheTransportAndSecuritySettings) {
  LogCapture log;
  const ordered_json config = parsed(build({GetParam().entry}));
  // mux and fragment sit beside streamSettings on the outbound, so these texts hold only transport
  // and security.
  EXPECT_EQ(config["outbounds"][0]["streamSettings"].dump(), GetParam().streamSettings);
}

// Without alpn, tlsSettings has no alpn member; an empty ws path becomes "/" and an empty host
// falls back to the sni.
INSTANTIATE_TEST_SUITE_P(
    Entries, XrayVlessStream,
    ::testing::Values(
        StreamCase{"TcpOverTlsWithoutAlpn", tls("tcp"),
                   R"({"network":"tcp","security":"tls","tlsSettings":{"allowInsecure":false,"serverName":"cdn.example.com","fingerprint":"firefox"}})"},
        StreamCase{"GrpcOverTlsWithTwoAlpn", tls("grpc", QStringList{"h2", "http/1.1"}),
                   R"({"network":"grpc","security":"tls","tlsSettings":{"allowInsecure":false,"serverName":"cdn.example.com","fingerprint":"firefox","alpn":["h2","http/1.1"]}})"},
        StreamCase{"WsWithPathAndHost", ws("/ws", "front.example.com"),
                   R"({"network":"ws","security":"tls","tlsSettings":{"allowInsecure":false,"serverName":"cdn.example.com","fingerprint":"firefox"},"wsSettings":{"path":"/ws","headers":{"Host":"front.example.com"}}})"},
        StreamCase{"WsWithoutPathAndHost", ws("", ""),
                   R"({"network":"ws","security":"tls","tlsSettings":{"allowInsecure":false,"serverName":"cdn.example.com","fingerprint":"firefox"},"wsSettings":{"path":"/","headers":{"Host":"cdn.example.com"}}})"}),
    [](const auto &info) { return std::string(info.param.name); });

struct ValidationCase {
  const char *name;
  std::function<void(VlessStaticNew &)> change;
  // The expected reason; an empty text means the entry is usable.
  QString reason;
};

// Names the case in test listings.
void PrintTo(const ValidationCase &c, std::ostream *out) { *out << c.name; }

class ValidateForXray : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ValidateForXray, GivesTheFirstFailingReason) {
  VlessStaticNew entry = realityEntry();
  GetParam().change(entry);
  // The first failing check decides: BlankAddressFirst blanks both the address and the uuid and
  // gets only the address reason.
  EXPECT_EQ(GetConfig::_validateForXray(entry), GetParam().reason);
}

// "None", "NULL", "null", " none ", spaces and empty text all count as blank. Reality reasons
// quote the raw value, or null when it is unset, and tls needs no reality keys.
INSTANTIATE_TEST_SUITE_P(
    Entries, ValidateForXray,
    ::testing::Values(
        ValidationCase{"Usable", [](VlessStaticNew &) {}, ""},
        ValidationCase{"BlankAddressFirst", [](VlessStaticNew &e) { e.address = " "; e.params.edit().uuid = ""; }, "blank address"},
        ValidationCase{"BlankUuid", [](VlessStaticNew &e) { e.params.edit().uuid = "None"; }, "blank uuid"},
        ValidationCase{"BlankSni", [](VlessStaticNew &e) { e.params.edit().sni = "NULL"; }, "blank sni"},
        ValidationCase{"BlankFingerprint", [](VlessStaticNew &e) { e.params.edit().fingerprint = ""; }, "blank fingerprint"},
        ValidationCase{"RealityWithoutPublicKey", [](VlessStaticNew &e) { e.params.edit().publicKey.reset(); },
                       "reality with blank publicKey (value=\"null\")"},
        ValidationCase{"RealityWithBlankPublicKey", [](VlessStaticNew &e) { e.params.edit().publicKey = " none "; },
                       "reality with blank publicKey (value=\" none \")"},
        ValidationCase{"RealityWithBlankShortId", [](VlessStaticNew &e) { e.params.edit().shortId = ""; },
                       "reality with blank shortId (value=\"\")"},
        ValidationCase{"SecurityNone", [](VlessStaticNew &e) { e.params.edit().security = "none"; }, "unsupported security \"none\""},
        ValidationCase{"TlsNeedsNoRealityKeys", [](VlessStaticNew &e) { e.params.edit().security = "tls"; e.params.edit().publicKey.reset(); }, ""},
        ValidationCase{"XhttpWithoutParams", [](VlessStaticNew &e) { e.params.edit().type = "xhttp"; }, "xhttp without xhttpParams"},
        ValidationCase{"XhttpBlankMode", [](VlessStaticNew &e) { e.params.edit().type = "xhttp"; e.params.edit().xhttpParams = XhttpParams{"null", "/"}; },
                       "xhttp with blank mode"},
        ValidationCase{"XhttpBlankPath", [](VlessStaticNew &e) { e.params.edit().type = "xhttp"; e.params.edit().xhttpParams = XhttpParams{"auto", " "}; },
                       "xhttp with blank path"},
        ValidationCase{"WsWithoutParams", [](VlessStaticNew &e) { e.params.edit().type = "ws"; }, "ws without wsParams"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SingBoxTun, ExampleUsesBothPortsAsDocumented) {
  // The first port becomes the socks outbound's server_port and the second goes into the clash API
  // address.
  const std::string text = GetConfig::singBoxTun(13500, 13900).toStdString();
  EXPECT_EQ(text, kSingBox13500And13900);
  const ordered_json config = parsed(text);
  EXPECT_EQ(config["outbounds"][0]["server_port"], 13500);
  EXPECT_EQ(config["outbounds"][0]["version"], "5");  // a text, not a number
  EXPECT_EQ(config["experimental"]["clash_api"]["external_controller"], "127.0.0.1:13900");
  // Xray's own traffic leaves directly because that rule comes first.
  EXPECT_EQ(config["route"]["rules"][0]["outbound"], "direct");
}

// Both texts load in the test double of each core, which refuses what the real ones refuse (unknown
// sing-box keys, wrong Xray value types).
TEST(CoreConfigurations, LoadInTheCores) {
  LogCapture log;
  QTemporaryDir folder;
  // Per core: the fake program's role, the real core's check arguments, the text to load and the
  // exact standard output of a successful check. The xray text includes a ws entry with empty path
  // and host, so the filled-in defaults must load too.
  const struct {
    const char *role;
    QStringList arguments;
    QString text;
    QByteArray output;
  } cases[] = {
      {"xray", {"run", "-test", "-c"}, QString::fromStdString(build({realityEntry(), tlsEntry(), ws("", "")})),
       "Configuration OK.\n"},
      {"sing-box", {"check", "-c"}, QString::fromUtf8(GetConfig::singBoxTun(13500, 13900)), ""}};
  for (const auto &c : cases) {
    // Each core gets its own file, named after its role.
    const QString path = folder.filePath(QStringLiteral("%1.json").arg(c.role));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.text.toUtf8());
    file.close();
    QProcess core;
    // The fake program takes the role first, then the core's own arguments, with the file path
    // last.
    core.start(FakeCoreProcess::programPath(), QStringList{c.role} + c.arguments + QStringList{path});
    ASSERT_TRUE(core.waitForFinished(5000));
    // On failure both output streams are printed to show what was refused.
    EXPECT_EQ(core.exitCode(), 0) << core.readAllStandardOutput().toStdString() << core.readAllStandardError().toStdString();
    EXPECT_EQ(core.readAllStandardOutput(), c.output);
  }
}

}  // namespace
