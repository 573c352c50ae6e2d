// Reading the stored form of a server entry and of its parameter objects.
#include "keys/vless_static_new.h"

#include "keys/link_uri.h"
#include "keys/string_pool.h"

#include <QDebug>

#include <stdexcept>

namespace {

// Thrown by the member readers below and caught once at the end of VlessStaticNew::fromJson, which
// turns it into one debug line and nullopt; its message names the offending member.
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

QString fromStd(const std::string &text) { return QString::fromStdString(text); }

// The map as diagnostic lines show it: without the user id, also where it sits inside the link.
QString textForm(const Json &map) {
  // A non-object has no members to hide and is dumped whole; the replace handler turns invalid
  // UTF-8 into replacement characters instead of throwing inside a diagnostic line.
  if (!map.is_object()) return fromStd(map.dump(-1, ' ', false, Json::error_handler_t::replace));
  // Works on a copy so the caller's map is left as it was.
  Json copy = map;
  copy.erase("uuid");
  // Only non-empty texts are masked: an empty, null or other-typed publicKey or shortId stays
  // visible, which is what the blank-key rejection below reports.
  for (const char *secret : {"publicKey", "shortId"}) {
    if (auto value = copy.find(secret); value != copy.end() && value->is_string() && !value->get<std::string>().empty())
      *value = "<hidden>";
  }
  if (auto link = copy.find("staticLink"); link != copy.end() && link->is_string()) {
    *link = VlessStaticNew::redactedLink(fromStd(link->get<std::string>())).toStdString();
  }
  return fromStd(copy.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// With a pool, equal texts read for many entries end up as one shared string; without one the text
// comes back as it is.
QString shared(QString text, StringPool *pool) { return pool ? pool->intern(text) : text; }

// A member that may be absent or null; present with another type than text is an error.
std::optional<QString> optionalText(const Json &map, const char *name, StringPool *pool = nullptr) {
  const auto it = map.find(name);
  // Absent and null read alike, e.g. {} and {"flow": null} both give nullopt, while {"flow": 5}
  // throws and drops the whole entry.
  if (it == map.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw FormatError(std::string("member \"") + name + "\" is not a text");
  return shared(fromStd(it->get<std::string>()), pool);
}

QString requiredText(const Json &map, const char *name, StringPool *pool = nullptr) {
  const auto it = map.find(name);
  // Unlike optionalText, null counts as missing here and throws.
  if (it == map.end() || !it->is_string()) {
    throw FormatError(std::string("member \"") + name + "\" is missing or not a text");
  }
  return shared(fromStd(it->get<std::string>()), pool);
}

std::optional<int> optionalInt(const Json &map, const char *name, bool required) {
  const auto it = map.find(name);
  // With required false, absent or null gives nullopt; with required true those cases throw, so a
  // caller that passes true can dereference the result.
  if (!required && (it == map.end() || it->is_null())) return std::nullopt;
  if (it == map.end() || !it->is_number_integer()) {
    throw FormatError(std::string("member \"") + name + "\" is missing or not an integer");
  }
  // Unsigned values are checked against the int maximum, signed ones against both bounds, so
  // get<int>() below never narrows; e.g. 4294967296 throws "out of range" instead of wrapping.
  if (it->is_number_unsigned() ? it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max())
                               : (it->get<std::int64_t>() > std::numeric_limits<int>::max() ||
                                  it->get<std::int64_t>() < std::numeric_limits<int>::min())) {
    throw FormatError(std::string("member \"") + name + "\" is out of range");
  }
  return it->get<int>();
}

// A parameter object: null or absent gives nullopt; another type than an object is an error.
template <typename Params>
std::optional<Params> optionalParams(const Json &map, const char *name) {
  const auto it = map.find(name);
  // An object that the type's own fromJson rejects yields nullopt without an error, so the entry
  // is kept without those parameters.
  if (it == map.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) throw FormatError(std::string("member \"") + name + "\" is not an object");
  return Params::fromJson(*it);
}

// The stored link's own "sni" parameter, decoded; nullopt on any failure.
std::optional<QString> sniFromLinkQuery(const QString &link) {
  // The fragment is cut off before parsing, so the title after '#' plays no part in the parse.
  const qsizetype hash = link.indexOf(QLatin1Char('#'));
  const QStringView body = hash < 0 ? QStringView(link) : QStringView(link).first(hash);
  auto uri = LinkUri::parse(body, nullptr);
  if (!uri) return std::nullopt;
  const auto params = QueryParams::parse(uri->query, nullptr);
  if (!params) return std::nullopt;
  return params->value(u"sni");
}

// The first "sni=" followed by at least one character other than "&" and "#", undecoded.
std::optional<QString> sniFromLinkText(const QString &link) {
  // Raw text scan for links that do not parse. Each search starts one past the last hit, so an
  // empty value is skipped: in "?sni=&sni=x.com" the first hit ends at once at '&', the next
  // yields "x.com". The search is not limited to the query and also runs into the fragment.
  qsizetype i = 0;
  while ((i = link.indexOf(QLatin1String("sni="), i)) >= 0) {
    const qsizetype start = i + 4;
    qsizetype end = start;
    while (end < link.size() && link.at(end) != QLatin1Char('&') && link.at(end) != QLatin1Char('#')) ++end;
    if (end > start) return link.sliced(start, end - start);
    ++i;
  }
  return std::nullopt;
}

bool isAbsentOrEmpty(const std::optional<QString> &value) { return !value || value->isEmpty(); }

// For diagnostic lines only: absent prints null, a text prints unquoted, any other value as its
// JSON text.
QString textOf(const Json &map, const char *name) {
  const auto it = map.find(name);
  if (it == map.end()) return QStringLiteral("null");
  if (it->is_string()) return fromStd(it->get<std::string>());
  return fromStd(it->dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

std::optional<VlessStaticNew> VlessStaticNew::fromJson(const Json &map) { return fromJson(map, nullptr); }

std::optional<VlessStaticNew> VlessStaticNew::fromJson(const Json &map, StringPool *pool) {
  // Every read logs the map first, with the user id and keys hidden by textForm.
  qCDebug(lcKeys).noquote() << QStringLiteral("test json: ") + textForm(map);
  try {
    if (!map.is_object()) throw FormatError("the stored entry is not an object");

    // Read without the pool because the value may still be replaced; it is interned only once the
    // fallbacks below settle it.
    std::optional<QString> sni = optionalText(map, "sni");
    const auto linkMember = map.find("staticLink");
    const bool hasLink = linkMember != map.end() && linkMember->is_string();
    if (isAbsentOrEmpty(sni) && hasLink) {
      const QString link = fromStd(linkMember->get<std::string>());
      sni = sniFromLinkQuery(link);
      if (isAbsentOrEmpty(sni)) sni = sniFromLinkText(link);
    }
    if (isAbsentOrEmpty(sni)) {
      const auto address = map.find("address");
      if (address != map.end() && address->is_string()) sni = fromStd(address->get<std::string>());
      if (!isAbsentOrEmpty(sni)) {
        qCDebug(lcKeys).noquote() << QStringLiteral(
                                         "VlessStaticNew.fromJson: sni not found in saved key, using address (") +
                                         *sni + QStringLiteral(") as fallback. json=") + textForm(map);
      }
    }
    // This runs before the required members are read, so an entry lacking both sni and address
    // gets its own message rather than the generic error line.
    if (isAbsentOrEmpty(sni)) {
      qCDebug(lcKeys).noquote() << QStringLiteral("VlessStaticNew.fromJson: sni and address both missing, skipping. json=") +
                                       textForm(map);
      return std::nullopt;
    }

    VlessStaticNew entry;
    VlessParams params;
    params.sni = shared(*sni, pool);
    const auto location = map.find("location");
    if (location != map.end() && location->is_string()) {
      entry.location = VlessLocations::fromLocation(fromStd(location->get<std::string>()));
    }
    // A missing or null security counts as reality, so the key checks below apply to it.
    params.security = optionalText(map, "security", pool).value_or(QStringLiteral("reality"));
    params.publicKey = optionalText(map, "publicKey", pool);
    params.shortId = optionalText(map, "shortId", pool);
    // For reality both keys must be non-blank: e.g. shortId "None" or "  " drops the entry with a
    // line naming the member and its value; tls entries keep whatever was stored.
    if (params.security == QLatin1String("reality")) {
      for (const auto &[value, label] : {std::pair{&params.publicKey, "publicKey"}, std::pair{&params.shortId, "shortId"}}) {
        if (isBlankParam(*value)) {
          qCDebug(lcKeys).noquote()
              << QStringLiteral("VlessStaticNew.fromJson: reality key dropped — blank %1 (value=\"%2\"). tag=%3 title=%4")
                     .arg(QLatin1String(label), value->value_or(QStringLiteral("null")), textOf(map, "tag"),
                          textOf(map, "title"));
          return std::nullopt;
        }
      }
    }
    // An alpn of another type than array is ignored rather than an error; non-text elements are
    // kept as their JSON text, e.g. [1] gives "1".
    if (const auto alpn = map.find("alpn"); alpn != map.end() && alpn->is_array()) {
      QStringList protocols;
      for (const Json &element : *alpn) {
        protocols.append(shared(element.is_string() ? fromStd(element.get<std::string>())
                                                    : fromStd(element.dump(-1, ' ', false, Json::error_handler_t::replace)),
                                pool));
      }
      // An entry never carries an empty protocol list; the core treats it as absent anyway.
      if (!protocols.isEmpty()) params.alpn = std::move(protocols);
    }

    // Each of these throws FormatError when the member is missing or not a text, and the catch
    // below turns that into nullopt.
    entry.staticLink = requiredText(map, "staticLink");
    entry.tag = requiredText(map, "tag");
    entry.title = requiredText(map, "title", pool);
    entry.address = requiredText(map, "address", pool);
    params.uuid = requiredText(map, "uuid", pool);
    params.fingerprint = requiredText(map, "fingerprint", pool);
    params.type = requiredText(map, "type", pool);
    entry.port = *optionalInt(map, "port", true);
    params.flow = optionalText(map, "flow", pool);
    params.muxConcurrency = optionalInt(map, "muxConcurrency", false);
    params.xhttpParams = optionalParams<XhttpParams>(map, "xhttpParams");
    params.wsParams = optionalParams<WsParams>(map, "wsParams");
    params.fragmentParams = optionalParams<FragmentParams>(map, "fragmentParams");
    // Unlike alpn, a tags member of the wrong type, or one non-text element, rejects the whole
    // entry.
    if (const auto tags = map.find("tags"); tags != map.end() && !tags->is_null()) {
      if (!tags->is_array()) throw FormatError("member \"tags\" is not an array");
      for (const Json &element : *tags) {
        if (!element.is_string()) throw FormatError("member \"tags\" holds an element that is not a text");
        entry.tags.append(shared(fromStd(element.get<std::string>()), pool));
      }
    }
    // The parameter set is complete before this point, since once shared through the pool later
    // changes have to go through params.edit().
    entry.params = pool ? SharedValue<VlessParams>(pool->share(std::move(params))) : SharedValue<VlessParams>(std::move(params));
    return entry;
  } catch (const std::exception &error) {
    qCDebug(lcKeys).noquote() << QStringLiteral("VlessStaticNew.fromJson: error=") + QString::fromUtf8(error.what()) +
                                     QStringLiteral(", json=") + textForm(map);
    return std::nullopt;
  }
}

std::optional<XhttpParams> XhttpParams::fromJson(const Json &map) {
  if (!map.is_object()) return std::nullopt;
  const auto mode = map.find("mode");
  const auto path = map.find("path");
  // Both members are required as texts; empty texts are accepted.
  if (mode == map.end() || !mode->is_string() || path == map.end() || !path->is_string()) return std::nullopt;
  return XhttpParams{fromStd(mode->get<std::string>()), fromStd(path->get<std::string>())};
}

// Writes both members even when empty, so XhttpParams::fromJson accepts the result.
Json XhttpParams::toJson() const {
  Json map = Json::object();
  map["mode"] = mode.toStdString();
  map["path"] = path.toStdString();
  return map;
}

std::optional<WsParams> WsParams::fromJson(const Json &map) {
  if (!map.is_object()) return std::nullopt;
  WsParams params;
  for (const auto &[member, name] : {std::pair{&params.path, "path"}, std::pair{&params.host, "host"}}) {
    const auto it = map.find(name);
    if (it == map.end()) continue;
    // Absent members stay empty, but null counts as another type and rejects the whole object.
    if (!it->is_string()) return std::nullopt;
    *member = fromStd(it->get<std::string>());
  }
  return params;
}

Json WsParams::toJson() const {
  Json map = Json::object();
  map["path"] = path.toStdString();
  map["host"] = host.toStdString();
  return map;
}

std::optional<FragmentParams> FragmentParams::fromJson(const Json &map) {
  if (!map.is_object()) return std::nullopt;
  FragmentParams params;
  for (const auto &[member, name] : {std::pair{&params.packets, "packets"}, std::pair{&params.lenght, "lenght"},
                                     std::pair{&params.interval, "interval"}}) {
    const auto it = map.find(name);
    // All three members are required as texts, read under the stored spelling "lenght".
    if (it == map.end() || !it->is_string()) return std::nullopt;
    *member = fromStd(it->get<std::string>());
  }
  return params;
}

Json FragmentParams::toJson() const {
  Json map = Json::object();
  map["packets"] = packets.toStdString();
  map["lenght"] = lenght.toStdString();
  map["interval"] = interval.toStdString();
  return map;
}
