#include "keys/vless_static_new.h"

#include "keys/link_uri.h"
#include "keys/random_uuid.h"

#include <QDebug>

#include <array>
#include <limits>

Q_LOGGING_CATEGORY(lcKeys, "kelmo.keys")

namespace {

const QString kOptimalStem = QStringLiteral("оптималь");

// Locations by the first letter of their lower-cased display name, so that a title is matched in
// one pass instead of one search per location (subscriptions carry thousands of links).
struct LocationIndex {
  std::array<QList<int>, 26> byFirstLetter;
  LocationIndex() {
    for (int i = 0; i < VlessLocations::kCount; ++i) {
      const QString &name = VlessLocations::lowerLocation(static_cast<VlessLocationNew>(i));
      byFirstLetter[name.at(0).unicode() - 'a'].append(i);
    }
  }
};

const LocationIndex &locationIndex() {
  static const LocationIndex index;
  return index;
}

// The location whose lower-cased display name occurs in `lowered`; of several, the one latest in
// the table.
std::optional<VlessLocationNew> findLocation(const QString &lowered) {
  const LocationIndex &index = locationIndex();
  int best = -1;
  const QStringView text(lowered);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < 'a' || c > 'z') continue;
    for (int candidate : index.byFirstLetter[c - 'a']) {
      if (candidate > best &&
          text.sliced(i).startsWith(VlessLocations::lowerLocation(static_cast<VlessLocationNew>(candidate)))) {
        best = candidate;
      }
    }
  }
  if (best < 0) return std::nullopt;
  return static_cast<VlessLocationNew>(best);
}

QStringView firstDigitRun(QStringView text) {
  qsizetype start = 0;
  while (start < text.size() && !(text.at(start) >= QLatin1Char('0') && text.at(start) <= QLatin1Char('9'))) ++start;
  qsizetype end = start;
  while (end < text.size() && text.at(end) >= QLatin1Char('0') && text.at(end) <= QLatin1Char('9')) ++end;
  return text.sliced(start, end - start);
}

// Every "[...]" of the fragment, trimmed, empty ones left out.
QStringList bracketedTags(QStringView fragment) {
  QStringList tags;
  qsizetype i = 0;
  while ((i = fragment.indexOf(QLatin1Char('['), i)) >= 0) {
    const qsizetype close = fragment.indexOf(QLatin1Char(']'), i + 1);
    if (close < 0) break;
    if (close == i + 1) {
      ++i;
      continue;
    }
    const QString text = fragment.sliced(i + 1, close - i - 1).trimmed().toString();
    if (!text.isEmpty()) tags.append(text);
    i = close + 1;
  }
  return tags;
}

// A decimal integer, optionally signed; nullopt when unreadable or out of range.
std::optional<int> decimalInt(QStringView text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
    negative = text.at(i) == QLatin1Char('-');
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > qint64(std::numeric_limits<int>::max()) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return std::nullopt;
  return static_cast<int>(value);
}

bool textHasOptimal(const QString &text) {
  return !text.isEmpty() && text.toLower().contains(kOptimalStem);
}

Json optionalText(const std::optional<QString> &value) {
  return value ? Json(value->toStdString()) : Json(nullptr);
}

}  // namespace

bool VlessStaticNew::isBlankParam(const std::optional<QString> &value) {
  if (!value) return true;
  const QString trimmed = value->trimmed();
  if (trimmed.isEmpty()) return true;
  return trimmed.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 ||
         trimmed.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
}

QString VlessStaticNew::redactedLink(const QString &link) {
  // Every "scheme://user-id@" loses its user id: a second link may hide in the fragment of the first.
  QString out;
  qsizetype from = 0;
  qsizetype scheme;
  while ((scheme = link.indexOf(QLatin1String("://"), from)) >= 0) {
    const qsizetype at = link.indexOf(QLatin1Char('@'), scheme + 3);
    if (at < 0) break;
    out += QStringView(link).sliced(from, scheme + 3 - from);
    from = at;
  }
  if (from == 0) return link;
  out += QStringView(link).sliced(from);
  return out;
}

std::optional<VlessStaticNew> VlessStaticNew::fromStaticLink(const QString &link) {
  qCDebug(lcKeys).noquote() << QStringLiteral("staticLink: ") + redactedLink(link);

  const qsizetype hash = link.indexOf(QLatin1Char('#'));
  const QStringView body = hash < 0 ? QStringView(link) : QStringView(link).first(hash);
  const QString fragment = hash < 0 ? QString() : link.sliced(hash + 1);

  VlessStaticNew entry;
  entry.location = findLocation(fragment.toLower());
  if (entry.location) {
    entry.title = VlessLocations::location(*entry.location);
    const QStringView digits = firstDigitRun(fragment);
    if (!digits.isEmpty()) {
      entry.title += QLatin1Char(' ');
      entry.title += digits;
    }
  } else {
    entry.title = fragment;
  }
  entry.tags = bracketedTags(fragment);

  QString error;
  auto uri = LinkUri::parse(body, &error);
  std::optional<QueryParams> params;
  if (uri) params = QueryParams::parse(uri->query, &error);
  if (!uri || !params) {
    qCDebug(lcKeys).noquote() << QStringLiteral("staticLink error: ") + error;
    return std::nullopt;
  }
  entry.uuid = std::move(uri->userInfo);
  entry.address = std::move(uri->host);
  entry.port = uri->port;

  const auto security = params->value(u"security");
  entry.security = security && security->toLower() == QLatin1String("tls") ? QStringLiteral("tls")
                                                                            : QStringLiteral("reality");
  const bool reality = entry.security == QLatin1String("reality");

  auto sni = params->value(u"sni");
  if (isBlankParam(sni)) {
    if (reality) {
      qCDebug(lcKeys).noquote() << QStringLiteral("fromStaticLink: reality key dropped — blank sni. link=") +
                                       redactedLink(link);
      return std::nullopt;
    }
    sni = params->value(u"host");
    if (isBlankParam(sni)) sni = entry.address;
  }
  entry.sni = *sni;

  if (reality) {
    for (const auto &[name, label] : {std::pair{u"pbk", "pbk"}, std::pair{u"sid", "sid"}}) {
      const auto value = params->value(name);
      if (isBlankParam(value)) {
        qCDebug(lcKeys).noquote() << QStringLiteral("fromStaticLink: reality key dropped — blank %1 (value=\"%2\"). link=%3")
                                         .arg(QLatin1String(label), value.value_or(QStringLiteral("null")),
                                              redactedLink(link));
        return std::nullopt;
      }
    }
    entry.publicKey = params->value(u"pbk");
    entry.shortId = params->value(u"sid");
  }

  const auto fingerprint = params->value(u"fp");
  if (isBlankParam(fingerprint)) {
    if (reality) {
      qCDebug(lcKeys).noquote() << QStringLiteral("fromStaticLink: reality key dropped — blank fp. link=") +
                                       redactedLink(link);
      return std::nullopt;
    }
    entry.fingerprint = QStringLiteral("chrome");
  } else {
    entry.fingerprint = *fingerprint;
  }

  auto type = params->value(u"type");
  if (!type) return std::nullopt;
  entry.type = std::move(*type);

  if (entry.type == QLatin1String("xhttp")) {
    auto mode = params->value(u"mode");
    auto path = params->value(u"path");
    if (!mode || !path) return std::nullopt;
    entry.xhttpParams = XhttpParams{std::move(*mode), std::move(*path)};
  }
  if (entry.type == QLatin1String("ws")) {
    entry.wsParams = WsParams{params->value(u"path").value_or(QStringLiteral("/")),
                              params->value(u"host").value_or(entry.sni)};
  }

  if (const auto alpn = params->value(u"alpn"); alpn && !alpn->isEmpty()) {
    QStringList protocols;
    for (const QStringView piece : QStringView(*alpn).split(QLatin1Char(','))) {
      const QStringView trimmed = piece.trimmed();
      if (!trimmed.isEmpty()) protocols.append(trimmed.toString());
    }
    if (!protocols.isEmpty()) entry.alpn = std::move(protocols);
  }

  if (const auto fragmentParam = params->value(u"fragment")) {
    const QStringList pieces = fragmentParam->split(QLatin1Char(','));
    if (pieces.size() == 3) entry.fragmentParams = FragmentParams{pieces[0], pieces[1], pieces[2]};
  }

  const auto mux = params->value(u"muxConcurrency");
  qCDebug(lcKeys).noquote() << QStringLiteral("test params: ") + mux.value_or(QStringLiteral("null"));

  entry.flow = params->value(u"flow");
  if (mux) entry.muxConcurrency = decimalInt(*mux);

  entry.tag = randomUuid();
  entry.staticLink = link;
  return entry;
}

Json VlessStaticNew::toJson() const {
  Json map = Json::object();
  map["staticLink"] = staticLink.toStdString();
  map["tag"] = tag.toStdString();
  map["title"] = title.toStdString();
  map["location"] = location ? Json(VlessLocations::location(*location).toStdString()) : Json(nullptr);
  map["address"] = address.toStdString();
  map["port"] = port;
  map["uuid"] = uuid.toStdString();
  map["sni"] = sni.toStdString();
  map["security"] = security.toStdString();
  map["publicKey"] = optionalText(publicKey);
  map["shortId"] = optionalText(shortId);
  map["fingerprint"] = fingerprint.toStdString();
  map["flow"] = optionalText(flow);
  map["type"] = type.toStdString();
  map["xhttpParams"] = xhttpParams ? xhttpParams->toJson() : Json(nullptr);
  map["wsParams"] = wsParams ? wsParams->toJson() : Json(nullptr);
  if (alpn) {
    Json list = Json::array();
    for (const QString &protocol : *alpn) list.push_back(protocol.toStdString());
    map["alpn"] = std::move(list);
  } else {
    map["alpn"] = nullptr;
  }
  map["fragmentParams"] = fragmentParams ? fragmentParams->toJson() : Json(nullptr);
  map["muxConcurrency"] = muxConcurrency ? Json(*muxConcurrency) : Json(nullptr);
  Json tagList = Json::array();
  for (const QString &t : tags) tagList.push_back(t.toStdString());
  map["tags"] = std::move(tagList);
  return map;
}

bool VlessStaticNew::isOptimal() const {
  if (textHasOptimal(title)) return true;
  for (const QString &t : tags) {
    if (textHasOptimal(t)) return true;
  }
  return false;
}

bool VlessStaticNew::hasTag(const QString &name) const {
  const QString needle = name.trimmed().toLower();
  if (needle.isEmpty()) return false;
  for (const QString &t : tags) {
    if (t.trimmed().toLower().contains(needle)) return true;
  }
  return false;
}

bool isOptimalLocation(const QStringList &tags, const QString &title) {
  if (textHasOptimal(title)) return true;
  for (const QString &t : tags) {
    if (textHasOptimal(t)) return true;
  }
  return false;
}
