#include "base/preferences_text.h"

#include "base/json_scan.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Reads an object of texts; gives up (nullopt) at anything else, valid JSON or not, and never takes
// anything the library's parser would refuse or read otherwise.
class TextObjectReader {
 public:
  explicit TextObjectReader(QByteArrayView text, qsizetype leaveFrom = -1)
      : _begin(reinterpret_cast<const unsigned char *>(text.data())),
        _at(_begin),
        _end(_at + text.size()),
        _leaveFrom(leaveFrom) {}

  // The body of one JSON text (what stands between its quotes), without \u escapes.
  std::optional<std::string> readBody() {
    std::string out;
    out.reserve(size_t(_end - _at));
    if (!readUntilQuote(out, true)) return std::nullopt;
    return out;
  }

  std::optional<Json> read(std::vector<PreferencesTextSpan> *spans) {
    Json object = Json::object();
    skipSpace();
    if (!take('{')) return std::nullopt;
    skipSpace();
    if (!take('}')) {
      while (true) {
        std::string name, value;
        if (!readText(name)) return std::nullopt;
        skipSpace();
        if (!take(':')) return std::nullopt;
        skipSpace();
        const qsizetype offset = qsizetype(_at - _begin) + 1;
        if (const unsigned char *close = _leaveFrom >= 0 ? closingQuote() : nullptr;
            close && close - _at - 1 >= _leaveFrom) {
          _at = close + 1;
          if (spans) spans->push_back({name, offset, qsizetype(_at - _begin) - 1 - offset});
          object[name] = nullptr;
          skipSpace();
          if (take('}')) break;
          if (!take(',')) return std::nullopt;
          skipSpace();
          continue;
        }
        if (!readText(value)) return std::nullopt;
        if (spans) spans->push_back({name, offset, qsizetype(_at - _begin) - 1 - offset});
        // A repeated name keeps its first place and takes the last value, as the parser does.
        object[name] = std::move(value);
        skipSpace();
        if (take('}')) break;
        if (!take(',')) return std::nullopt;
        skipSpace();
      }
    }
    skipSpace();
    if (_at != _end) return std::nullopt;
    return object;
  }

 private:
  void skipSpace() {
    while (_at != _end && (*_at == ' ' || *_at == '\t' || *_at == '\n' || *_at == '\r')) ++_at;
  }

  bool take(unsigned char c) {
    if (_at == _end || *_at != c) return false;
    ++_at;
    return true;
  }

  // The length of the UTF-8 sequence at `p` as RFC 3629 allows it (the parser's rule), 0 if none.
  int sequence(const unsigned char *p) const {
    const auto in = [&](int i, unsigned char low, unsigned char high) {
      return _end - p > i && p[i] >= low && p[i] <= high;
    };
    const unsigned char c = *p;
    if (c >= 0xC2 && c <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
    if (c == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (c == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
  }

  // The quote that closes the text opening at _at (a quote after an even run of backslashes); nullptr
  // when there is none.
  const unsigned char *closingQuote() const {
    if (_at == _end || *_at != '"') return nullptr;
    const char *close = JsonScan::textEnd(reinterpret_cast<const char *>(_at + 1), reinterpret_cast<const char *>(_end));
    return reinterpret_cast<const unsigned char *>(close);
  }

  // A JSON text into `out`. \u escapes are left to the parser.
  bool readText(std::string &out) {
    if (!take('"')) return false;
    // Room for the whole text at once (its escapes only make it shorter): no copy as it grows.
    const unsigned char *close = _at;
    while (close != _end && *close != '"') close += *close == '\\' && _end - close > 1 ? 2 : 1;
    out.reserve(size_t(close - _at));
    return readUntilQuote(out, false);
  }

  // Up to and past the closing quote, or, for a body alone (`toEnd`), up to the end.
  bool readUntilQuote(std::string &out, bool toEnd) {
    while (_at != _end) {
      const unsigned char *run = _at;
      while (_at != _end && *_at >= 0x20 && *_at < 0x80 && *_at != '"' && *_at != '\\') ++_at;
      out.append(reinterpret_cast<const char *>(run), size_t(_at - run));
      if (_at == _end) return toEnd;
      const unsigned char c = *_at;
      if (c == '"') {
        ++_at;
        return !toEnd;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const int n = sequence(_at);
        if (n == 0) return false;
        out.append(reinterpret_cast<const char *>(_at), size_t(n));
        _at += n;
        continue;
      }
      // A backslash.
      if (_end - _at < 2) return false;
      char unescaped;
      switch (_at[1]) {
        case '"': unescaped = '"'; break;
        case '\\': unescaped = '\\'; break;
        case '/': unescaped = '/'; break;
        case 'b': unescaped = '\b'; break;
        case 'f': unescaped = '\f'; break;
        case 'n': unescaped = '\n'; break;
        case 'r': unescaped = '\r'; break;
        case 't': unescaped = '\t'; break;
        default: return false;
      }
      out += unescaped;
      _at += 2;
    }
    return toEnd;
  }

  const unsigned char *_begin;
  const unsigned char *_at;
  const unsigned char *_end;
  const qsizetype _leaveFrom;
};

}  // namespace

std::optional<Json> readPreferencesText(QByteArrayView text, std::vector<PreferencesTextSpan> *spans,
                                        qsizetype leaveFrom) {
  if (auto object = TextObjectReader(text, leaveFrom).read(spans)) return object;
  if (spans) spans->clear();
  Json doc = Json::parse(text.data(), text.data() + text.size(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

bool writeJsonText(std::string_view text, const std::function<bool(std::string_view)> &write, size_t piece) {
  if (!write("\"")) return false;
  size_t from = 0;
  while (from < text.size()) {
    // Pieces end before an ASCII byte, where the library's reading of UTF-8 starts afresh.
    size_t to = std::min(text.size(), from + std::max<size_t>(piece, 1));
    while (to < text.size() && static_cast<unsigned char>(text[to]) >= 0x80) ++to;
    const std::string quoted = Json(std::string(text.substr(from, to - from))).dump(-1, ' ', false, Json::error_handler_t::replace);
    if (!write(std::string_view(quoted).substr(1, quoted.size() - 2))) return false;
    from = to;
  }
  return write("\"");
}

std::optional<std::string> decodeJsonTextBody(QByteArrayView body) {
  if (auto text = TextObjectReader(body).readBody()) return text;
  // \u escapes, or not a text at all: the library decides.
  std::string quoted;
  quoted.reserve(size_t(body.size()) + 2);
  quoted += '"';
  quoted.append(body.data(), size_t(body.size()));
  quoted += '"';
  Json text = Json::parse(quoted, nullptr, false);
  if (text.is_discarded() || !text.is_string()) return std::nullopt;
  return std::move(text.get_ref<std::string &>());
}

std::string jsonTextBody(std::string_view text) {
  std::string body;
  body.reserve(text.size() + text.size() / 8 + 16);
  bool opening = true;
  writeJsonText(text, [&body, &opening](std::string_view piece) {
    if (!std::exchange(opening, false)) body.append(piece);
    return true;
  });
  body.pop_back();  // the closing quote
  return body;
}
