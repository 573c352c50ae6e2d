#include "keys/vpn_key_new.h"

#include "base/allowed_domains.h"
#include "keys/random_uuid.h"
#include "keys/strict_base64.h"
#include "keys/string_pool.h"

#include <QDebug>
#include <QStringDecoder>

#include <stdexcept>

namespace {

const QString kScheme = QStringLiteral("vless://");

struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

QString textOf(const Json &value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

bool VpnKeyNew::isKelmoKey(const QString &text) {
  const QStringList &domains = AllowedDomains::domains();
  if (domains.isEmpty()) return true;
  for (const QString &domain : domains) {
    if (text.contains(domain)) return true;
  }
  return false;
}

std::optional<VpnKeyNew> VpnKeyNew::extractFromText(const QString &input, std::optional<QString> subscriptionLink) {
  QString decoded;
  const QString *text = &input;
  if (!input.contains(kScheme)) {
    const auto bytes = decodeStrictBase64(input);
    if (!bytes) {
      qCDebug(lcKeys).noquote() << QStringLiteral("extractFrom error: FormatException: Invalid Base64 text");
      return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    decoded = utf8.decode(*bytes);
    if (utf8.hasError()) {
      qCDebug(lcKeys).noquote() << QStringLiteral("extractFrom error: FormatException: Invalid UTF-8 text");
      return std::nullopt;
    }
    if (!decoded.contains(kScheme)) return std::nullopt;
    text = &decoded;
  }

  // Every "vless://" with at least one more character on its line is a link running to the end of
  // that line, exactly as written. The links are found first so that the entry list is allocated
  // once (subscriptions carry thousands).
  QList<QStringView> links;
  const QStringView view(*text);
  qsizetype at = 0;
  while ((at = view.indexOf(kScheme, at)) >= 0) {
    const qsizetype start = at + kScheme.size();
    // One scan to whichever line break comes first: looking for each kind in turn would search a
    // body of links separated by CR alone to its end once per link.
    qsizetype end = start;
    while (end < view.size() && view[end] != QLatin1Char('\n') && view[end] != QLatin1Char('\r')) ++end;
    if (end == start) {
      ++at;
      continue;
    }
    links.append(view.sliced(at, end - at));
    at = end;
  }
  QList<VlessStaticNew> entries;
  entries.reserve(links.size());
  StringPool pool;
  for (const QStringView link : links) {
    if (auto entry = VlessStaticNew::fromStaticLink(link.toString(), &pool)) entries.append(std::move(*entry));
  }
  if (entries.isEmpty()) return std::nullopt;

  VpnKeyNew key;
  key.id = randomUuid();
  key.subscriptionLink = std::move(subscriptionLink);
  key.vlessStatics = std::move(entries);
  return key;
}

Json VpnKeyNew::toJson() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["title"] = title.toStdString();
  map["subscriptionLink"] = subscriptionLink ? Json(subscriptionLink->toStdString()) : Json(nullptr);
  Json entries = Json::array();
  for (const VlessStaticNew &entry : vlessStatics) entries.push_back(entry.toJson());
  map["vlessStatics"] = std::move(entries);
  return map;
}

namespace {

// Room for a key's stored text, guessed from its links: reserved at once, the text is not copied as
// it grows (a large subscription's is tens of megabytes). A guess too large costs address space only.
size_t textEstimate(const VpnKeyNew &key) {
  size_t size = 256;
  for (const VlessStaticNew &entry : key.vlessStatics) size += size_t(entry.staticLink.size()) * 2 + 512;
  return size;
}

}  // namespace

void VpnKeyNew::appendJsonText(std::string &out) const {
  if (out.capacity() - out.size() < textEstimate(*this)) out.reserve(out.size() + textEstimate(*this));
  Json head = Json::object();
  head["id"] = id.toStdString();
  head["title"] = title.toStdString();
  head["subscriptionLink"] = subscriptionLink ? Json(subscriptionLink->toStdString()) : Json(nullptr);
  out += head.dump(-1, ' ', false, Json::error_handler_t::replace);
  out.pop_back();  // the closing brace: the entries follow
  out += ",\"vlessStatics\":[";
  for (qsizetype i = 0; i < vlessStatics.size(); ++i) {
    if (i > 0) out += ',';
    out += vlessStatics[i].toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  out += "]}";
}

std::string VpnKeyNew::jsonTextOf(const QList<std::shared_ptr<VpnKeyNew>> &keys) {
  std::string out = "[";
  size_t estimate = 2;
  for (const auto &key : keys) estimate += textEstimate(*key) + 1;
  out.reserve(estimate);
  for (qsizetype i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ',';
    keys[i]->appendJsonText(out);
  }
  out += ']';
  return out;
}

std::optional<VpnKeyNew> VpnKeyNew::fromJson(const Json &map) {
  try {
    if (!map.is_object()) throw FormatError("not an object");
    const auto statics = map.find("vlessStatics");
    const bool hasStatics = statics != map.end() && !statics->is_null();
    if (hasStatics && !statics->is_array()) throw FormatError("vlessStatics is not an array");
    const auto titleMember = map.find("title");
    const QString shownTitle = titleMember == map.end() ? QStringLiteral("null") : textOf(*titleMember);
    const qsizetype count = hasStatics ? qsizetype(statics->size()) : 0;
    qCDebug(lcKeys).noquote() << QStringLiteral("=== VpnKey \"%1\" loading (%2 statics) ===").arg(shownTitle, QString::number(count));

    QList<VlessStaticNew> entries;
    if (hasStatics) {
      for (const Json &element : *statics) {
        if (!element.is_object()) throw FormatError("an entry is not an object");
        if (auto entry = VlessStaticNew::fromJson(element)) entries.append(std::move(*entry));
      }
    }
    qCDebug(lcKeys).noquote()
        << QStringLiteral("=== VpnKey \"%1\" loaded: %2 statics kept ===").arg(shownTitle, QString::number(entries.size()));

    const auto id = map.find("id");
    if (id == map.end() || !id->is_string() || titleMember == map.end() || !titleMember->is_string()) {
      throw FormatError("id or title missing");
    }
    VpnKeyNew key;
    key.id = QString::fromStdString(id->get<std::string>());
    key.title = QString::fromStdString(titleMember->get<std::string>());
    if (const auto link = map.find("subscriptionLink"); link != map.end() && !link->is_null()) {
      if (!link->is_string()) throw FormatError("subscriptionLink is not a text");
      key.subscriptionLink = QString::fromStdString(link->get<std::string>());
    }
    key.vlessStatics = std::move(entries);
    return key;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

QString VpnKeyNew::collectVlessStaticsToBase64() const {
  QStringList links;
  links.reserve(vlessStatics.size());
  for (const VlessStaticNew &entry : vlessStatics) links.append(entry.staticLink);
  return QString::fromLatin1(links.join(QLatin1Char('\n')).toUtf8().toBase64());
}
