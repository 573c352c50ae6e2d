/*
 * Turns one static vless link into a VlessStaticNew server entry and serialises entries to JSON.
 * fromStaticLink rejects links holding control characters and logs the rest through redactedLink.
 * It reads the title, location and bracketed tags from the fragment, then parses the body with
 * LinkUri and QueryParams and checks the connection parameters. A REALITY link needs a non-blank
 * sni, pbk, sid and fp. With a StringPool, the texts and the parameter set are shared with earlier
 * entries of the same extraction. Title matching goes through a first-letter location index, and
 * the optimal-stem search avoids lower-cased copies.
 */
#include "keys/vless_static_new.h"

#include "keys/link_uri.h"
#include "keys/random_uuid.h"
#include "keys/string_pool.h"

#include <QDebug>
#include <QVarLengthArray>

#include <array>
#include <limits>

Q_LOGGING_CATEGORY(lcKeys, "kelmo.keys")

namespace {

// The stem that isOptimal and isOptimalLocation look for in titles and tags, compared without
// regard to case.
const QString kOptimalStem = QStringLiteral("оптималь");

// Locations by the first letter of their lower-cased display name, so that a title is matched in
// one pass instead of one search per location (subscriptions carry thousands of links).
struct LocationIndex {
  // Each of the 26 lists holds, in ascending index order, the locations whose lower-cased name
  // starts with that letter.
  std::array<QList<int>, 26> byFirstLetter;
  std::array<QString, VlessLocations::kCount> lowerNames;
  LocationIndex() {
    for (int i = 0; i < VlessLocations::kCount; ++i) {
      lowerNames[i] = VlessLocations::lowerLocation(static_cast<VlessLocationNew>(i));
      // Requires every lower-cased display name to start with an ASCII letter from a to z, because
      // the subtraction is the array index.
      byFirstLetter[lowerNames[i].at(0).unicode() - 'a'].append(i);
    }
  }
};

const LocationIndex &locationIndex() {
  static const LocationIndex index;
  return index;
}

// The blank test on a view of a parameter, without copying it.
bool isBlank(std::optional<QStringView> value) {
  // Absent, blank, "none" and "null" (in any case) all count as blank, so "sni=NULL" is treated
  // like no sni.
  if (!value) return true;
  const QStringView trimmed = value->trimmed();
  if (trimmed.isEmpty()) return true;
  return trimmed.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 ||
         trimmed.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
}

// Lowers only ASCII capitals; every other character passes unchanged.
char16_t asciiLower(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

// The location whose lower-cased display name occurs in the lower-cased `fragment`; of several,
// the one latest in the table. An ASCII fragment is compared without making a lower-cased copy.
std::optional<VlessLocationNew> findLocation(QStringView fragment) {
  bool ascii = true;
  for (QChar c : fragment) {
    if (c.unicode() >= 0x80) {
      ascii = false;
      break;
    }
  }
  QString loweredCopy;
  // A non-ASCII fragment is lowered once in full. An ASCII fragment is lowered character by
  // character through asciiLower.
  if (!ascii) loweredCopy = fragment.toString().toLower();
  const QStringView text = ascii ? fragment : QStringView(loweredCopy);
  const LocationIndex &index = locationIndex();
  int best = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = asciiLower(text[i].unicode());
    if (c < 'a' || c > 'z') continue;
    // Only candidates later in the table than the best so far are tried, which gives the
    // latest-wins rule. Example: "Russia-USA" matches russia (0) and then usa (2), and usa wins.
    for (int candidate : index.byFirstLetter[c - 'a']) {
      if (candidate <= best) continue;
      const QString &name = index.lowerNames[candidate];
      // Skips names longer than the text remaining from position i.
      if (name.size() > text.size() - i) continue;
      // Starts at 1, because the bucket already matched the first letter.
      qsizetype k = 1;
      while (k < name.size() && asciiLower(text[i + k].unicode()) == name[k].unicode()) ++k;
      // A name matches anywhere, including inside a longer word.
      if (k == name.size()) best = candidate;
    }
  }
  if (best < 0) return std::nullopt;
  return static_cast<VlessLocationNew>(best);
}

// Returns the first run of ASCII digits, or an empty view when there is none: "germany-12 [3]"
// gives "12".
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
    // "[]" is stepped over by one character, and the search resumes from its "]". An unmatched "["
    // ends the search. Example: "[ fast ][]" gives ["fast"].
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
  // Empty text or a lone sign is unreadable.
  if (i == text.size()) return std::nullopt;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // The bound INT_MAX + 1 admits the magnitude of INT_MIN while digits are read and keeps the
    // qint64 from overflowing. So "-2147483648" passes, and "2147483648" fails at the range check
    // below.
    if (value > qint64(std::numeric_limits<int>::max()) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return std::nullopt;
  return static_cast<int>(value);
}

// The first control character (NUL, ESC, DEL, the C1 range, ...) of a link, if any. A link is
// printable text: one with such a character inside is garbled and no server's address.
std::optional<char16_t> controlCharacter(QStringView link) {
  for (const QChar c : link) {
    const char16_t u = c.unicode();
    // Tabs, line breaks and U+007F count as control characters too.
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return u;
  }
  return std::nullopt;
}

bool textHasOptimal(const QString &text) {
  // Sorting a key's thousands of entries asks this of each: no lower-cased copy, and the full
  // comparison only where the stem's first letter stands.
  const QStringView stem(kOptimalStem);
  const QChar first = stem.front();
  const QChar firstUpper = first.toUpper();
  // The full comparison runs only where the stem's first letter stands, in lower or upper case.
  for (qsizetype at = 0; at + stem.size() <= text.size(); ++at) {
    const QChar c = text.at(at);
    if (c != first && c != firstUpper) continue;
    if (QStringView(text).sliced(at, stem.size()).compare(stem, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// An absent text becomes JSON null rather than an empty string.
Json optionalText(const std::optional<QString> &value) {
  return value ? Json(value->toStdString()) : Json(nullptr);
}

}  // namespace

// The same test as isBlank, for an owned optional string.
bool VlessStaticNew::isBlankParam(const std::optional<QString> &value) {
  if (!value) return true;
  return isBlank(QStringView(*value));
}

QString VlessStaticNew::redactedLink(const QString &link) {
  const qsizetype size = link.size();
  // What each character becomes: kept, left out (a user id) or part of a hidden value.
  enum : char { keep, drop, hide };
  QByteArray fate(size, keep);
  bool changed = false;

  // Every "scheme://user-id@" loses its user id: a second link may hide in the fragment of the first.
  qsizetype from = 0;
  qsizetype scheme;
  while ((scheme = link.indexOf(QLatin1String("://"), from)) >= 0) {
    const qsizetype at = link.indexOf(QLatin1Char('@'), scheme + 3);
    if (at < 0) break;
    std::fill(fate.begin() + scheme + 3, fate.begin() + at, drop);
    // A "://" directly followed by "@" drops nothing and does not count as a change.
    changed = changed || at > scheme + 3;
    from = at;
  }

  // The REALITY public key and short id, found as the query parser finds them: a parameter runs to
  // the next "&" (or the fragment), its name is percent-decoded, so "p%62k" is "pbk". Parameters may
  // start after any "?" or "&", which also covers a link in the fragment and over-hides rather than
  // misses. A name of more than nine characters cannot decode to three.
  const QStringView text(link);
  qsizetype segment = 0;
  while (segment <= size) {
    qsizetype end = segment;
    while (end < size && text[end] != QLatin1Char('&') && text[end] != QLatin1Char('#')) ++end;
    // Within a segment, parameters start at its beginning and after each "?" in it, so "x?pbk=1"
    // hides "1" as well. The loop ends when no further "?" remains (start becomes -1).
    for (qsizetype start = segment; start >= 0 && start < end;) {
      qsizetype eq = start;
      while (eq < end && eq - start <= 9 && text[eq] != QLatin1Char('=')) ++eq;
      // Only a non-empty value is hidden, so "pbk=&" is left as it is.
      if (eq < end && text[eq] == QLatin1Char('=') && eq + 1 < end) {
        const auto name = decodeQueryComponent(text.sliced(start, eq - start), nullptr);
        if (name && (*name == u"pbk" || *name == u"sid")) {
          // Hides the whole rest of the segment, up to the next "&" or "#".
          std::fill(fate.begin() + eq + 1, fate.begin() + end, hide);
          changed = true;
          break;  // the rest of this parameter is hidden already
        }
      }
      const qsizetype question = text.sliced(start, end - start).indexOf(QLatin1Char('?'));
      start = question < 0 ? -1 : start + question + 1;
    }
    segment = end + 1;
  }
  // An unchanged link is returned as it is, without building a copy.
  if (!changed) return link;

  QString out;
  out.reserve(size);
  // Each run of equal fate is kept, left out, or replaced by a single "<hidden>". Example:
  // "?pbk=AB&sid=12" becomes "?pbk=<hidden>&sid=<hidden>".
  for (qsizetype i = 0; i < size;) {
    qsizetype run = i;
    while (run < size && fate[run] == fate[i]) ++run;
    if (fate[i] == keep) out += text.sliced(i, run - i);
    if (fate[i] == hide) out += QLatin1String("<hidden>");
    i = run;
  }
  return out;
}

std::optional<VlessStaticNew> VlessStaticNew::fromStaticLink(const QString &link) { return fromStaticLink(link, nullptr); }

std::optional<VlessStaticNew> VlessStaticNew::fromStaticLink(const QString &link, StringPool *pool) {
  // With a pool, texts equal to those of earlier entries are shared; without one, each view is
  // copied.
  const auto text = [pool](QStringView view) { return pool ? pool->intern(view) : view.toString(); };
  // Checked before anything is logged. The log gives the character as its code, such as "U+001B",
  // not the character itself.
  if (const std::optional<char16_t> control = controlCharacter(link)) {
    const QString code = QStringLiteral("%1").arg(int(*control), 4, 16, QLatin1Char('0')).toUpper();
    qCDebug(lcKeys).noquote() << QStringLiteral("staticLink error: FormatException: control character U+%1 in the link").arg(code);
    return std::nullopt;
  }
  qCDebug(lcKeys).noquote() << QStringLiteral("staticLink: ") + redactedLink(link);

  // The first "#" splits the link. The fragment is read as written, without percent-decoding.
  const qsizetype hash = link.indexOf(QLatin1Char('#'));
  const QStringView body = hash < 0 ? QStringView(link) : QStringView(link).first(hash);
  const QStringView fragment = hash < 0 ? QStringView() : QStringView(link).sliced(hash + 1);

  VlessStaticNew entry;
  VlessParams server;
  // Example: the fragment "germany-12 [fast]" gives the location germany, the title "Germany 12"
  // and the tags ["fast"]. A fragment naming no location becomes the whole title.
  entry.location = findLocation(fragment);
  if (entry.location) {
    const QString &name = VlessLocations::location(*entry.location);
    const QStringView digits = firstDigitRun(fragment);
    if (digits.isEmpty()) {
      entry.title = name;
    } else {
      // The title is assembled in a 64-character stack buffer before interning, so only the
      // resulting QString may allocate.
      QVarLengthArray<QChar, 64> title;
      title.append(name.constData(), name.size());
      title.append(QLatin1Char(' '));
      title.append(digits.data(), digits.size());
      entry.title = text(QStringView(title.constData(), title.size()));
    }
  } else {
    entry.title = text(fragment);
  }
  entry.tags = bracketedTags(fragment);

  QString error;
  // The views in uri and params point into `link`, which outlives them within this call.
  auto uri = LinkUri::parse(body, &error);
  std::optional<QueryParams> params;
  if (uri) params = QueryParams::parse(uri->query, &error);
  // `error` holds the message of whichever parse failed.
  if (!uri || !params) {
    qCDebug(lcKeys).noquote() << QStringLiteral("staticLink error: ") + error;
    return std::nullopt;
  }
  server.uuid = text(uri->userInfo);
  // The address is copied and lower-cased, but not pooled.
  entry.address = uri->host.toString().toLower();
  entry.port = uri->port;

  const auto security = params->view(u"security");
  // Only "tls", in any case, selects TLS. An absent or any other security value is treated as
  // REALITY.
  server.security = security && security->compare(QLatin1String("tls"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("tls")
                       : QStringLiteral("reality");
  const bool reality = !(security && security->compare(QLatin1String("tls"), Qt::CaseInsensitive) == 0);

  auto sni = params->view(u"sni");
  // For TLS, a blank sni falls back to the host parameter, then to the address.
  if (isBlank(sni)) {
    if (reality) {
      qCDebug(lcKeys).noquote() << QStringLiteral("fromStaticLink: reality key dropped — blank sni. link=") +
                                       redactedLink(link);
      return std::nullopt;
    }
    sni = params->view(u"host");
    if (isBlank(sni)) sni = QStringView(entry.address);
  }
  server.sni = text(*sni);

  if (reality) {
    const auto publicKey = params->view(u"pbk");
    const auto shortId = params->view(u"sid");
    // pbk and sid are checked in that order. The first blank one is named in the log and drops the
    // link.
    for (const auto &[value, label] : {std::pair{&publicKey, "pbk"}, std::pair{&shortId, "sid"}}) {
      if (isBlank(*value)) {
        qCDebug(lcKeys).noquote() << QStringLiteral("fromStaticLink: reality key dropped — blank %1 (value=\"%2\"). link=%3")
                                         .arg(QLatin1String(label),
                                              *value ? (*value)->toString() : QStringLiteral("null"),
                                              redactedLink(link));
        return std::nullopt;
      }
    }
    server.publicKey = text(*publicKey);
    server.shortId = text(*shortId);
  }

  const auto fingerprint = params->view(u"fp");
  if (isBlank(fingerprint)) {
    if (reality) {
      qCDebug(lcKeys).noquote() << QStringLiteral("fromStaticLink: reality key dropped — blank fp. link=") +
                                       redactedLink(link);
      return std::nullopt;
    }
    // The default fingerprint for a TLS link without fp.
    server.fingerprint = QStringLiteral("chrome");
  } else {
    server.fingerprint = text(*fingerprint);
  }

  const auto type = params->view(u"type");
  // A link without a type is dropped without a log message.
  if (!type) return std::nullopt;
  server.type = text(*type);

  if (*type == u"xhttp") {
    const auto mode = params->view(u"mode");
    const auto path = params->view(u"path");
    // xhttp needs both mode and path to be present, though either may be empty text.
    if (!mode || !path) return std::nullopt;
    server.xhttpParams = XhttpParams{text(*mode), text(*path)};
  }
  if (*type == u"ws") {
    const auto path = params->view(u"path");
    const auto host = params->view(u"host");
    // ws defaults its path to "/" and its host to the sni chosen above.
    server.wsParams = WsParams{path ? text(*path) : QStringLiteral("/"), host ? text(*host) : server.sni};
  }

  if (const auto alpn = params->view(u"alpn"); alpn && !alpn->isEmpty()) {
    QStringList protocols;
    // Example: "h2, ,http/1.1" gives ["h2", "http/1.1"]. A list holding only blanks leaves alpn
    // absent.
    for (const QStringView piece : alpn->split(QLatin1Char(','))) {
      const QStringView trimmed = piece.trimmed();
      if (!trimmed.isEmpty()) protocols.append(text(trimmed));
    }
    if (!protocols.isEmpty()) server.alpn = std::move(protocols);
  }

  if (const auto fragmentParam = params->view(u"fragment")) {
    const qsizetype first = fragmentParam->indexOf(QLatin1Char(','));
    const qsizetype second = first < 0 ? -1 : fragmentParam->indexOf(QLatin1Char(','), first + 1);
    // Only exactly three comma-separated parts are kept, empty parts allowed:
    // "tlshello,100-200,10-20" gives three. Two or four parts are ignored without a message.
    if (second >= 0 && fragmentParam->indexOf(QLatin1Char(','), second + 1) < 0) {
      server.fragmentParams = FragmentParams{text(fragmentParam->first(first)),
                                            text(fragmentParam->sliced(first + 1, second - first - 1)),
                                            text(fragmentParam->sliced(second + 1))};
    }
  }

  const auto mux = params->view(u"muxConcurrency");
  qCDebug(lcKeys).noquote() << QStringLiteral("test params: ") + (mux ? mux->toString() : QStringLiteral("null"));

  if (const auto flow = params->view(u"flow")) server.flow = text(*flow);
  // An unreadable or out-of-range value leaves muxConcurrency absent.
  if (mux) server.muxConcurrency = decimalInt(*mux);

  // With a pool, a parameter set equal to one of the last eight of its type shared through the
  // pool is reused instead of stored anew.
  entry.params = pool ? SharedValue<VlessParams>(pool->share(std::move(server))) : SharedValue<VlessParams>(std::move(server));
  // A new random tag on every parse, so the same link parsed twice gives two different tags.
  entry.tag = randomUuid();
  // The whole link is stored, fragment included and unredacted.
  entry.staticLink = link;
  return entry;
}

Json VlessStaticNew::toJson() const {
  Json map = Json::object();
  map["staticLink"] = staticLink.toStdString();
  map["tag"] = tag.toStdString();
  map["title"] = title.toStdString();
  // The location is stored as its display name, the form fromLocation reads back.
  map["location"] = location ? Json(VlessLocations::location(*location).toStdString()) : Json(nullptr);
  map["address"] = address.toStdString();
  map["port"] = port;
  map["uuid"] = params->uuid.toStdString();
  map["sni"] = params->sni.toStdString();
  map["security"] = params->security.toStdString();
  map["publicKey"] = optionalText(params->publicKey);
  map["shortId"] = optionalText(params->shortId);
  map["fingerprint"] = params->fingerprint.toStdString();
  map["flow"] = optionalText(params->flow);
  map["type"] = params->type.toStdString();
  map["xhttpParams"] = params->xhttpParams ? params->xhttpParams->toJson() : Json(nullptr);
  map["wsParams"] = params->wsParams ? params->wsParams->toJson() : Json(nullptr);
  if (params->alpn) {
    Json list = Json::array();
    for (const QString &protocol : *params->alpn) list.push_back(protocol.toStdString());
    map["alpn"] = std::move(list);
  } else {
    map["alpn"] = nullptr;
  }
  map["fragmentParams"] = params->fragmentParams ? params->fragmentParams->toJson() : Json(nullptr);
  // An absent concurrency is written as null.
  map["muxConcurrency"] = params->muxConcurrency ? Json(*params->muxConcurrency) : Json(nullptr);
  Json tagList = Json::array();
  for (const QString &t : tags) tagList.push_back(t.toStdString());
  map["tags"] = std::move(tagList);
  return map;
}

bool VlessStaticNew::isOptimal() const {
  // The title is tested first, then each tag; any one match is enough.
  if (textHasOptimal(title)) return true;
  for (const QString &t : tags) {
    if (textHasOptimal(t)) return true;
  }
  return false;
}

bool VlessStaticNew::hasTag(const QString &name) const {
  // The trimmed, lower-cased name is searched as a substring of each trimmed, lower-cased tag:
  // hasTag("Fast") matches the tag "super fast ". A blank name matches nothing.
  const QString needle = name.trimmed().toLower();
  if (needle.isEmpty()) return false;
  for (const QString &t : tags) {
    if (t.trimmed().toLower().contains(needle)) return true;
  }
  return false;
}

// The same test as isOptimal, for a title and tags held outside an entry.
bool isOptimalLocation(const QStringList &tags, const QString &title) {
  if (textHasOptimal(title)) return true;
  for (const QString &t : tags) {
    if (textHasOptimal(t)) return true;
  }
  return false;
}
