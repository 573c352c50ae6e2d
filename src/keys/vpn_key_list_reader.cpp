#include "keys/vpn_key_list_reader.h"

#include "base/json_scan.h"
#include "base/preferences_text.h"
#include "keys/string_pool.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds the tree of each key's stored form except the elements of its `vlessStatics` array, which
// become entries one by one. What the parser reports is placed by a stack of frames, one for each
// array or object open.
class KeyListReader : public JsonSax {
 public:
  QList<VpnKeyNew> keys;

  bool null() override { return value(Json(nullptr)); }
  bool boolean(bool v) override { return value(Json(v)); }
  bool number_integer(number_integer_t v) override { return value(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
  bool number_float(number_float_t v, const string_t &) override { return value(Json(v)); }
  bool string(string_t &v) override { return value(Json(std::move(v))); }
  bool binary(binary_t &v) override { return value(Json(std::move(v))); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t &name) override {
    Frame &top = _frames.back();
    if (top.kind == Frame::skipped) return true;
    _staticsNext = top.kind == Frame::keyRoot && name == "vlessStatics";
    if (_staticsNext) _statics.reset();  // a repeated member replaces the earlier one, as in a tree
    _member = &(*top.container)[name];
    return true;
  }

  bool parse_error(std::size_t, const std::string &, const JsonException &) override { return false; }

 private:
  struct Frame {
    enum Kind {
      list,     // the stored list itself
      skipped,  // after the element that ended the list: only parsed
      keyRoot,  // a key's stored form
      built,    // an array or object inside a key's stored form or inside an entry
      statics,  // a key's `vlessStatics` array
      entryRoot,
    };
    Kind kind;
    Json *container = nullptr;
  };

  // A value in the innermost open array or object; nullptr where it is not kept.
  Json *place(Json &&v) {
    Frame &top = _frames.back();
    if (top.container->is_array()) {
      top.container->push_back(std::move(v));
      return &top.container->back();
    }
    *_member = std::move(v);
    return _member;
  }

  bool value(Json &&v) {
    if (_frames.empty()) return false;  // not a list: nothing is read
    _staticsNext = false;
    switch (_frames.back().kind) {
      case Frame::list:
        _ended = true;
        return true;
      case Frame::statics:
        ++_statics->count;
        _statics->allObjects = false;
        return true;
      case Frame::skipped:
        return true;
      default:
        place(std::move(v));
        return true;
    }
  }

  bool open(Json &&container) {
    const bool isObject = container.is_object();
    if (_frames.empty()) {
      if (isObject) return false;  // not a list
      _frames.push_back({Frame::list});
      return true;
    }
    const bool staticsMember = std::exchange(_staticsNext, false);
    switch (_frames.back().kind) {
      case Frame::list:
        if (!isObject || _ended) {
          _ended = true;
          _frames.push_back({Frame::skipped});
        } else {
          _key = std::move(container);
          _frames.push_back({Frame::keyRoot, &_key});
        }
        return true;
      case Frame::statics:
        ++_statics->count;
        if (!isObject) {
          _statics->allObjects = false;
          _frames.push_back({Frame::skipped});
        } else {
          _entry = std::move(container);
          _frames.push_back({Frame::entryRoot, &_entry});
        }
        return true;
      case Frame::skipped:
        _frames.push_back({Frame::skipped});
        return true;
      default:
        if (staticsMember && !isObject) {
          // Stands empty in the key's tree; its elements go to _statics.
          _statics.emplace();
          place(std::move(container));
          _frames.push_back({Frame::statics});
          return true;
        }
        _frames.push_back({Frame::built, place(std::move(container))});
        return true;
    }
  }

  bool close() {
    const Frame frame = _frames.back();
    _frames.pop_back();
    if (frame.kind == Frame::entryRoot) {
      if (auto entry = VlessStaticNew::fromJson(_entry, &_pool)) _statics->kept.append(std::move(*entry));
      _entry = Json();
    } else if (frame.kind == Frame::keyRoot) {
      auto key = _statics ? VpnKeyNew::fromJson(_key, std::move(*_statics)) : VpnKeyNew::fromJson(_key);
      if (key) keys.append(std::move(*key));
      _statics.reset();
      _key = Json();
    }
    return true;
  }

  std::vector<Frame> _frames;
  Json *_member = nullptr;     // the object member the next value fills
  bool _staticsNext = false;   // that member is a key's `vlessStatics`
  bool _ended = false;         // an element that is not an object was met
  Json _key;
  Json _entry;
  std::optional<VpnKeyNew::ReadStatics> _statics;  // the current key's `vlessStatics`, when an array
  StringPool _pool;                                 // one for the whole list, as for one extraction
};

}  // namespace

QList<VpnKeyNew> readVpnKeyList(std::string_view utf8) {
  KeyListReader reader;
  if (!Json::sax_parse(utf8.begin(), utf8.end(), &reader)) return {};
  return std::move(reader.keys);
}

namespace {

// The list's JSON as it is: each character is one byte.
class PlainJson {
 public:
  explicit PlainJson(std::string_view text) : _at(text.data()), _end(text.data() + text.size()) {}

  bool atEnd() const { return _at == _end; }
  // The character here; 0 at the end.
  char peek() const { return _at == _end ? 0 : *_at; }
  void next() { ++_at; }
  const char *at() const { return _at; }

  // From an opening quote past the closing one.
  bool skipString() {
    const char *close = JsonScan::textEnd(_at + 1, _end);
    if (!close) return false;
    _at = close + 1;
    return true;
  }
  // An object or array is gone through a character at a time (skipValue).
  bool skipBracketed() { return false; }

  // The JSON value between two places of this text.
  static Json parse(const char *from, const char *to) { return Json::parse(from, to, nullptr, false); }

 private:
  const char *_at;
  const char *_end;
};

// The list's JSON as the preferences file holds it: inside a JSON text, so that its quotes are \" and
// its backslashes \\. Read so, the list needs no decoding before its keys are found.
class EscapedJson {
 public:
  explicit EscapedJson(std::string_view text) : _at(text.data()), _end(text.data() + text.size()) {}

  bool atEnd() const { return _at == _end; }
  // The character here (0 at the end, and for a \u escape, which the usual list never has: the
  // scanner then gives up).
  char peek() const {
    if (_at == _end) return 0;
    if (*_at != '\\') return *_at;
    if (_end - _at < 2) return 0;
    switch (_at[1]) {
      case '"': return '"';
      case '\\': return '\\';
      case '/': return '/';
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      default: return 0;
    }
  }
  void next() { _at += *_at == '\\' ? 2 : 1; }
  const char *at() const { return _at; }

  // From an opening quote (\") past the closing one. Within the list's texts only its own escapes
  // stand before a backslash of the file's: \\\" is an escaped quote, \\\\ a backslash.
  bool skipString() {
    _at += 2;
    while (true) {
      const void *slash = std::memchr(_at, '\\', size_t(_end - _at));
      if (!slash) return false;
      _at = static_cast<const char *>(slash);
      if (_end - _at < 2) return false;
      const char c = _at[1];
      if (c == '"') {
        _at += 2;
        return true;
      }
      if (c == 'u') return false;
      _at += 2;
      if (c == '\\') {
        // The list's own escape: the character after it is taken as it is.
        if (_at == _end) return false;
        if (*_at == '\\') {
          if (_end - _at < 2 || _at[1] == 'u') return false;
          _at += 2;
        } else {
          ++_at;
        }
      }
    }
  }

  // From an opening bracket past the closing one, at the speed of memory; false (not moved) when
  // the stretch needs skipValue's reading.
  bool skipBracketed() {
    const char *close = JsonScan::escapedBracketedEnd(_at, _end);
    if (!close) return false;
    _at = close;
    return true;
  }

  static Json parse(const char *from, const char *to) {
    const std::optional<std::string> text = decodeJsonTextBody(QByteArrayView(from, to - from));
    if (!text) return Json(Json::value_t::discarded);
    return Json::parse(*text, nullptr, false);
  }

 private:
  const char *_at;
  const char *_end;
};

// The keys of the stored list without their entries, found by skipping over the `vlessStatics`
// arrays instead of parsing them: what the first frame shows of a list of many thousand entries,
// read in a few milliseconds. Anything but the usual shape gives up (nullopt).
template <class Text>
class HeaderScanner {
 public:
  explicit HeaderScanner(std::string_view text) : _text(text) {}

  std::optional<QList<VpnKeyNew>> read() {
    QList<VpnKeyNew> keys;
    space();
    if (!take('[')) return std::nullopt;
    space();
    if (take(']')) return keys;
    while (true) {
      space();
      if (_text.atEnd()) return std::nullopt;
      if (_text.peek() != '{') return keys;  // an element that is not an object ends the list
      if (!readKey(keys)) return std::nullopt;
      space();
      if (take(']')) return keys;
      if (!take(',')) return std::nullopt;
    }
  }

 private:
  bool readKey(QList<VpnKeyNew> &keys) {
    _text.next();
    Json map = Json::object();
    std::optional<VpnKeyNew::ReadStatics> statics;
    space();
    if (!take('}')) {
      while (true) {
        space();
        const char *nameStart = _text.at();
        if (_text.peek() != '"' || !_text.skipString()) return false;
        Json name = Text::parse(nameStart, _text.at());
        if (!name.is_string()) return false;
        space();
        if (!take(':')) return false;
        space();
        const std::string &member = name.template get_ref<const std::string &>();
        if (member == "vlessStatics") statics.reset();
        if (member == "vlessStatics" && _text.peek() == '[') {
          statics = readStatics();
          if (!statics) return false;
          map[member] = Json::array();
        } else {
          const char *valueStart = _text.at();
          if (!skipValue()) return false;
          Json value = Text::parse(valueStart, _text.at());
          if (value.is_discarded()) return false;
          map[member] = std::move(value);
        }
        space();
        if (take('}')) break;
        if (!take(',')) return false;
      }
    }
    if (std::optional<VpnKeyNew> key = VpnKeyNew::headerFromJson(map, std::move(statics))) keys.append(std::move(*key));
    return true;
  }

  std::optional<VpnKeyNew::ReadStatics> readStatics() {
    _text.next();
    VpnKeyNew::ReadStatics statics;
    space();
    if (take(']')) return statics;
    while (true) {
      space();
      if (_text.atEnd()) return std::nullopt;
      statics.allObjects = statics.allObjects && _text.peek() == '{';
      if (!skipValue()) return std::nullopt;
      ++statics.count;
      space();
      if (take(']')) return statics;
      if (!take(',')) return std::nullopt;
    }
  }

  void space() {
    while (true) {
      const char c = _text.peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      _text.next();
    }
  }

  bool take(char c) {
    if (_text.atEnd() || _text.peek() != c) return false;
    _text.next();
    return true;
  }

  bool skipValue() {
    const char first = _text.peek();
    if (first == 0) return false;
    if (first == '"') return _text.skipString();
    if (first == '{' || first == '[') {
      if (_text.skipBracketed()) return true;
      int depth = 0;
      while (!_text.atEnd()) {
        const char c = _text.peek();
        if (c == '"') {
          if (!_text.skipString()) return false;
          continue;
        }
        if (c == 0) return false;
        if (c == '{' || c == '[') {
          ++depth;
        } else if (c == '}' || c == ']') {
          if (--depth == 0) {
            _text.next();
            return true;
          }
        }
        _text.next();
      }
      return false;
    }
    while (true) {
      const char c = _text.peek();
      if (c == 0 || c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r') return true;
      _text.next();
    }
  }

  Text _text;
};

}  // namespace

std::optional<QList<VpnKeyNew>> readVpnKeyHeaders(std::string_view utf8) { return HeaderScanner<PlainJson>(utf8).read(); }

std::optional<QList<VpnKeyNew>> readVpnKeyHeadersInText(std::string_view body) {
  return HeaderScanner<EscapedJson>(body).read();
}
