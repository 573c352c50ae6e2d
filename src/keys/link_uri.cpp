/*
 * Parses the address part of a link and its query without QUrl. LinkUri::parse checks the scheme
 * and the "//", then cuts the authority at the first "/" or "?". It splits off the user id at the
 * first "@" and reads either a bracketed IPv6 literal or a plain host, followed by a decimal port;
 * the query is kept raw as the text after the first "?" past the authority. QueryParams::parse
 * splits that query and decodes, through decodeQueryComponent, only the names and values holding
 * "%" or "+". Every result is held as a view, and decoded copies are kept in the object itself.
 * Lookups scan the parameters in place up to kScanLimit names and go through a hash index after
 * that.
 */
#include "keys/link_uri.h"

#include <QHostAddress>
#include <QStringDecoder>

namespace {

// Scheme grammar: a letter first, then letters, digits, "+", "-" or ".". So "vless" passes, while
// "1abc" and "a_b" fail.
bool isSchemeChar(QChar c, bool first) {
  const char16_t u = c.unicode();
  const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
  if (first) return letter;
  return letter || (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.';
}

// Characters a registered host name may hold (unreserved, sub-delims, escapes); anything beyond
// ASCII is left to the core to judge.
bool isHostChar(QChar c) {
  const char16_t u = c.unicode();
  // Any non-ASCII character passes unless it is a blank or a control character.
  if (u >= 0x80) return !c.isSpace() && c.category() != QChar::Other_Control;
  if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
  switch (u) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(':
    case ')': case '*': case '+': case ',': case ';': case '=': case '%':
      return true;
    default:
      return false;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Escapes are undone on the UTF-8 bytes rather than on characters, so the "%XX" escapes of one
// multi-byte character join before the final strict decode. Non-ASCII characters already in the
// view pass through as their own bytes. Example: "a%20b+c" gives "a b c", while "%4" and "%zz"
// fail. Text with neither "%" nor "+" is returned as it is, without the byte round trip.
std::optional<QString> decodeQueryComponent(QStringView text, QString *error) {
  bool plain = true;
  for (QChar c : text) {
    if (c == QLatin1Char('%') || c == QLatin1Char('+')) {
      plain = false;
      break;
    }
  }
  if (plain) return text.toString();
  const QByteArray utf8 = text.toUtf8();
  QByteArray bytes;
  bytes.reserve(utf8.size());
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const char c = utf8.at(i);
    if (c == '+') {
      bytes.append(' ');
    } else if (c == '%') {
      // A "%" with fewer than two characters after it reads -1 here and fails like a bad hex
      // digit.
      const int hi = i + 1 < utf8.size() ? hexValue(utf8.at(i + 1)) : -1;
      const int lo = i + 2 < utf8.size() ? hexValue(utf8.at(i + 2)) : -1;
      if (hi < 0 || lo < 0) {
        if (error) *error = QStringLiteral("Invalid URL encoding");
        return std::nullopt;
      }
      bytes.append(static_cast<char>(hi * 16 + lo));
      // Skips the two hex digits; the loop's ++i then steps past the last of them.
      i += 2;
    } else {
      bytes.append(c);
    }
  }
  // The decoder is stateless, so hasError() also reports a sequence cut short at the end, such as
  // a lone lead byte produced by one escape.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = decoder.decode(bytes);
  if (decoder.hasError()) {
    if (error) *error = QStringLiteral("Invalid UTF-8 in an escaped query component");
    return std::nullopt;
  }
  return decoded;
}

// The QString moves into _decoded, and the view points at its character buffer. That buffer stays
// put as the array grows, so views handed out earlier stay valid.
QStringView QueryParams::keep(QString decoded) {
  _decoded.append(std::move(decoded));
  return QStringView(_decoded.last());
}

std::optional<QueryParams> QueryParams::parse(QStringView query, QString *error) {
  QueryParams params;
  const auto needsDecoding = [](QStringView text) {
    for (QChar c : text) {
      if (c == QLatin1Char('%') || c == QLatin1Char('+')) return true;
    }
    return false;
  };
  qsizetype start = 0;
  // "<=" lets the piece after the last "&" be handled, and also the only piece of an empty query.
  // Example: "a=1&&b" gives the pieces "a=1", "" and "b"; the empty one is skipped and "b" is set
  // to an empty value.
  while (start <= query.size()) {
    qsizetype end = query.indexOf(QLatin1Char('&'), start);
    if (end < 0) end = query.size();
    const QStringView piece = query.sliced(start, end - start);
    start = end + 1;
    if (piece.isEmpty()) continue;
    const qsizetype eq = piece.indexOf(QLatin1Char('='));
    QStringView name = eq < 0 ? piece : piece.first(eq);
    if (name.isEmpty()) continue;
    if (needsDecoding(name)) {
      auto decoded = decodeQueryComponent(name, error);
      if (!decoded) return std::nullopt;
      // A name that decodes to empty text is skipped, just like an undecoded empty name.
      if (decoded->isEmpty()) continue;
      name = params.keep(std::move(*decoded));
    }
    // A piece without "=" is a name with an empty value, not an absent one, so view() finds it.
    QStringView value = eq < 0 ? QStringView(u"") : piece.sliced(eq + 1);
    if (needsDecoding(value)) {
      auto decoded = decodeQueryComponent(value, error);
      if (!decoded) return std::nullopt;
      value = params.keep(std::move(*decoded));
    }
    params.set(name, value);
  }
  return params;
}

qsizetype QueryParams::indexOf(QStringView name) const {
  // Once the index exists it holds every name, so no scan is needed.
  if (!_index.isEmpty()) return _index.value(name, -1);
  for (qsizetype i = 0; i < _params.size(); ++i) {
    const Param &param = _params[i];
    // The sizes are compared first as a cheap rejection before the character comparison.
    if (param.name.size() == name.size() && param.name == name) return i;
  }
  return -1;
}

void QueryParams::set(QStringView name, QStringView value) {
  // A repeated name overwrites its value in place and keeps the position of its first appearance.
  if (const qsizetype at = indexOf(name); at >= 0) {
    _params[at].value = value;
    return;
  }
  _params.append({name, value});
  // Example: the 17th distinct name passes kScanLimit (16), so the index is built from all 17
  // names. Each later new name goes straight into the index.
  if (!_index.isEmpty()) {
    _index.insert(name, _params.size() - 1);
  } else if (_params.size() > kScanLimit) {
    // Past a few names a search in place would make the whole parse quadratic.
    _index.reserve(_params.size() * 2);
    for (qsizetype i = 0; i < _params.size(); ++i) _index.insert(_params[i].name, i);
  }
}

std::optional<QStringView> QueryParams::view(QStringView name) const {
  const qsizetype at = indexOf(name);
  if (at < 0) return std::nullopt;
  return _params[at].value;
}

// The body must not include the fragment. A path between the authority and the "?" is skipped, not
// kept. Each check stops at its first failure, with `error` set through fail().
std::optional<LinkUri> LinkUri::parse(QStringView body, QString *error) {
  auto fail = [error](const char *why) -> std::optional<LinkUri> {
    if (error) *error = QString::fromLatin1(why);
    return std::nullopt;
  };
  const qsizetype colon = body.indexOf(QLatin1Char(':'));
  if (colon <= 0) return fail("Invalid URI: missing scheme");
  for (qsizetype i = 0; i < colon; ++i) {
    if (!isSchemeChar(body.at(i), i == 0)) return fail("Invalid URI: bad character in the scheme");
  }
  if (!body.sliced(colon + 1).startsWith(QLatin1String("//"))) return fail("Invalid URI: missing authority");

  // Skips the ":" and the "//" checked above.
  const qsizetype authorityStart = colon + 3;
  qsizetype authorityEnd = authorityStart;
  while (authorityEnd < body.size() && body.at(authorityEnd) != QLatin1Char('/') &&
         body.at(authorityEnd) != QLatin1Char('?')) {
    ++authorityEnd;
  }
  QStringView authority = body.sliced(authorityStart, authorityEnd - authorityStart);
  LinkUri uri;
  const qsizetype questionMark = body.indexOf(QLatin1Char('?'), authorityEnd);
  if (questionMark >= 0) uri.query = body.sliced(questionMark + 1);

  // The first "@" ends the user id, so that it can never run on into the host.
  const qsizetype at = authority.indexOf(QLatin1Char('@'));
  if (at >= 0) {
    uri.userInfo = authority.first(at);
    authority = authority.sliced(at + 1);
  }

  QStringView portText;
  // Example: "[::1]:443" gives the host "::1" and the port 443. An IPv4 address in brackets fails
  // the protocol check.
  if (authority.startsWith(QLatin1Char('['))) {
    const qsizetype close = authority.indexOf(QLatin1Char(']'));
    if (close < 0) return fail("Invalid URI: unterminated IPv6 address");
    const QStringView literal = authority.sliced(1, close - 1);
    QHostAddress address;
    if (!address.setAddress(literal.toString()) || address.protocol() != QAbstractSocket::IPv6Protocol) {
      return fail("Invalid URI: bad IPv6 address");
    }
    uri.host = literal;
    const QStringView rest = authority.sliced(close + 1);
    if (!rest.isEmpty()) {
      if (rest.at(0) != QLatin1Char(':')) return fail("Invalid URI: bad character after the IPv6 address");
      portText = rest.sliced(1);
    }
  } else {
    // For a plain host the first ":" starts the port. So "h:1:2" gives the port text "1:2", which
    // fails as an invalid port.
    const qsizetype portColon = authority.indexOf(QLatin1Char(':'));
    const QStringView host = portColon < 0 ? authority : authority.first(portColon);
    if (portColon >= 0) portText = authority.sliced(portColon + 1);
    for (QChar c : host) {
      if (!isHostChar(c)) return fail("Invalid URI: bad character in the host");
    }
    uri.host = host;
  }
  // Reached, for example, by "id@:443", whose host is empty.
  if (uri.host.isEmpty()) return fail("Invalid URI: missing host");

  // An empty port text leaves 0, the same as no port, so "h:" reads as port 0.
  int port = 0;
  for (QChar c : portText) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return fail("Invalid URI: invalid port");
    port = port * 10 + (c.unicode() - '0');
    // Checked after each digit, so the int never overflows: "65536" fails at its last digit.
    // Leading zeros, as in "00443", are accepted.
    if (port > 65535) return fail("Invalid URI: port out of range");
  }
  uri.port = port;
  return uri;
}
