#include "keys/vpn_key_new.h"

#include "base/allowed_domains.h"
#include "keys/random_uuid.h"
#include "keys/strict_base64.h"
#include "keys/string_pool.h"

#include <QDebug>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>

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

namespace {

// Every "vless://" with at least one more character on its line is a link running to the end of
// that line, exactly as written; the links of `text` as [start, end) pairs. One scan to whichever
// line break comes first: looking for each kind in turn would search a body of links separated by
// CR alone to its end once per link. Over UTF-16 text or its valid UTF-8 alike (all the characters
// looked for are ASCII).
template <typename Text, typename Scheme>
QList<std::pair<qsizetype, qsizetype>> linkSpans(Text text, Scheme scheme) {
  QList<std::pair<qsizetype, qsizetype>> spans;
  const qsizetype size = text.size();
  qsizetype at = 0;
  while ((at = text.indexOf(scheme, at)) >= 0) {
    const qsizetype start = at + kScheme.size();
    qsizetype end = start;
    while (end < size && text[end] != u'\n' && text[end] != u'\r') ++end;
    if (end == start) {
      ++at;
      continue;
    }
    spans.append({at, end});
    at = end;
  }
  return spans;
}

// The links' entries, in order; nullopt when none is usable. The links are found first so that
// the entry list is allocated once (subscriptions carry thousands).
template <typename LinkAt>
std::optional<VpnKeyNew> keyOfLinks(const QList<std::pair<qsizetype, qsizetype>> &spans, LinkAt linkAt,
                                    std::optional<QString> subscriptionLink) {
  QList<VlessStaticNew> entries;
  entries.reserve(spans.size());
  StringPool pool;
  for (const auto &[start, end] : spans) {
    if (auto entry = VlessStaticNew::fromStaticLink(linkAt(start, end), &pool)) entries.append(std::move(*entry));
  }
  if (entries.isEmpty()) return std::nullopt;

  VpnKeyNew key;
  key.id = randomUuid();
  key.subscriptionLink = std::move(subscriptionLink);
  key.vlessStatics = std::move(entries);
  return key;
}

// Whether `bytes` is UTF-8 as a stateless decoder of the whole reads it, checked a piece at a time
// into one small buffer: the decoded text of a large subscription would be twice its size. Pieces
// end before an ASCII byte, where no character can be cut in two, and only the first can start with
// a byte order mark.
bool isUtf8(QByteArrayView bytes) {
  constexpr qsizetype kPiece = qsizetype(1) << 20;
  QVarLengthArray<QChar, 1> buffer;
  qsizetype from = 0;
  while (from < bytes.size()) {
    qsizetype to = std::min(bytes.size(), from + kPiece);
    while (to < bytes.size() && static_cast<unsigned char>(bytes[to]) >= 0x80) ++to;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    buffer.resize(utf8.requiredSpace(to - from));
    utf8.appendToBuffer(buffer.data(), bytes.sliced(from, to - from));
    if (utf8.hasError()) return false;
    from = to;
  }
  return true;
}

}  // namespace

std::optional<VpnKeyNew> VpnKeyNew::extractFromText(QString input, std::optional<QString> subscriptionLink) {
  if (input.contains(kScheme)) {
    const QStringView text(input);
    return keyOfLinks(linkSpans(text, QStringView(kScheme)),
                      [text](qsizetype start, qsizetype end) { return text.sliced(start, end - start).toString(); },
                      std::move(subscriptionLink));
  }
  const auto bytes = decodeStrictBase64(input);
  if (!bytes) {
    qCDebug(lcKeys).noquote() << QStringLiteral("extractFrom error: FormatException: Invalid Base64 text");
    return std::nullopt;
  }
  // Not needed any more: a large body's text is twice the size of what it decodes to.
  input = QString();
  // Links are found in the UTF-8 itself and decoded one by one, with the same result as decoding
  // the whole first (its links start and end at ASCII characters).
  if (!isUtf8(*bytes)) {
    qCDebug(lcKeys).noquote() << QStringLiteral("extractFrom error: FormatException: Invalid UTF-8 text");
    return std::nullopt;
  }
  const QByteArrayView view(*bytes);
  if (!view.contains(QByteArrayView("vless://"))) return std::nullopt;
  return keyOfLinks(linkSpans(view, QByteArrayView("vless://")),
                    [view](qsizetype start, qsizetype end) { return QString::fromUtf8(view.sliced(start, end - start)); },
                    std::move(subscriptionLink));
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
constexpr size_t kPiece = size_t(1) << 20;

size_t textEstimate(const VpnKeyNew &key) {
  size_t size = 256;
  for (const VlessStaticNew &entry : key.vlessStatics) size += size_t(entry.staticLink.utf8().size()) * 2 + 512;
  return size;
}

}  // namespace

void VpnKeyNew::appendJsonText(std::string &out) const {
  if (out.capacity() - out.size() < textEstimate(*this)) out.reserve(out.size() + textEstimate(*this));
  appendJsonText(out, nullptr);
}

void VpnKeyNew::writeJsonText(const std::function<void(std::string_view)> &write) const {
  std::string out;
  out.reserve(kPiece + 4096);
  const std::function<void(std::string &)> drain = [&write](std::string &text) {
    if (text.size() < kPiece) return;
    write(text);
    text.clear();
  };
  appendJsonText(out, &drain);
  write(out);
}

void VpnKeyNew::appendJsonText(std::string &out, const std::function<void(std::string &)> *drain) const {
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
    if (drain) (*drain)(out);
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

std::optional<VpnKeyNew> VpnKeyNew::fromJson(const Json &map) { return keyFromJson(map, nullptr); }

std::optional<VpnKeyNew> VpnKeyNew::fromJson(const Json &map, ReadStatics statics) { return keyFromJson(map, &statics); }

std::optional<VpnKeyNew> VpnKeyNew::headerFromJson(const Json &map, std::optional<ReadStatics> statics) {
  return keyFromJson(map, statics ? &*statics : nullptr, true);
}

std::optional<VpnKeyNew> VpnKeyNew::keyFromJson(const Json &map, ReadStatics *read, bool quiet) {
  try {
    if (!map.is_object()) throw FormatError("not an object");
    const auto statics = map.find("vlessStatics");
    const bool hasStatics = statics != map.end() && !statics->is_null();
    if (hasStatics && !statics->is_array()) throw FormatError("vlessStatics is not an array");
    const auto titleMember = map.find("title");
    const QString shownTitle = titleMember == map.end() ? QStringLiteral("null") : textOf(*titleMember);
    const qsizetype count = read ? read->count : hasStatics ? qsizetype(statics->size()) : 0;
    if (!quiet)
      qCDebug(lcKeys).noquote() << QStringLiteral("=== VpnKey \"%1\" loading (%2 statics) ===").arg(shownTitle, QString::number(count));

    QList<VlessStaticNew> entries;
    if (read) {
      if (!read->allObjects) throw FormatError("an entry is not an object");
      entries = std::move(read->kept);
    } else if (hasStatics) {
      for (const Json &element : *statics) {
        if (!element.is_object()) throw FormatError("an entry is not an object");
        if (auto entry = VlessStaticNew::fromJson(element)) entries.append(std::move(*entry));
      }
    }
    if (!quiet)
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
