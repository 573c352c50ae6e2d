#include "keys/vpn_key_list_reader.h"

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

// The keys of the stored list without their entries, found by skipping over the `vlessStatics`
// arrays instead of parsing them: what the first frame shows of a list of many thousand entries,
// read in a few milliseconds. Anything but the usual shape gives up (nullopt).
class HeaderScanner {
 public:
  explicit HeaderScanner(std::string_view text) : _at(text.data()), _end(text.data() + text.size()) {}

  std::optional<QList<VpnKeyNew>> read() {
    QList<VpnKeyNew> keys;
    space();
    if (!take('[')) return std::nullopt;
    space();
    if (take(']')) return keys;
    while (true) {
      space();
      if (_at == _end) return std::nullopt;
      if (*_at != '{') return keys;  // an element that is not an object ends the list
      if (!readKey(keys)) return std::nullopt;
      space();
      if (take(']')) return keys;
      if (!take(',')) return std::nullopt;
    }
  }

 private:
  bool readKey(QList<VpnKeyNew> &keys) {
    ++_at;
    Json map = Json::object();
    std::optional<std::pair<qsizetype, bool>> statics;  // count, all objects
    space();
    if (!take('}')) {
      while (true) {
        space();
        const char *nameStart = _at;
        if (_at == _end || *_at != '"' || !skipString()) return false;
        Json name = Json::parse(nameStart, _at, nullptr, false);
        if (!name.is_string()) return false;
        space();
        if (!take(':')) return false;
        space();
        const std::string &member = name.get_ref<const std::string &>();
        if (member == "vlessStatics") statics.reset();
        if (member == "vlessStatics" && _at != _end && *_at == '[') {
          statics = readStatics();
          if (!statics) return false;
          map[member] = Json::array();
        } else {
          const char *valueStart = _at;
          if (!skipValue()) return false;
          Json value = Json::parse(valueStart, _at, nullptr, false);
          if (value.is_discarded()) return false;
          map[member] = std::move(value);
        }
        space();
        if (take('}')) break;
        if (!take(',')) return false;
      }
    }
    std::optional<VpnKeyNew::ReadStatics> read;
    if (statics) read = VpnKeyNew::ReadStatics{statics->first, statics->second, {}};
    std::optional<VpnKeyNew> key = VpnKeyNew::headerFromJson(map, std::move(read));
    if (key) keys.append(std::move(*key));
    return true;
  }

  std::optional<std::pair<qsizetype, bool>> readStatics() {
    ++_at;
    qsizetype count = 0;
    bool allObjects = true;
    space();
    if (take(']')) return std::pair{count, allObjects};
    while (true) {
      space();
      if (_at == _end) return std::nullopt;
      allObjects = allObjects && *_at == '{';
      if (!skipValue()) return std::nullopt;
      ++count;
      space();
      if (take(']')) return std::pair{count, allObjects};
      if (!take(',')) return std::nullopt;
    }
  }

  void space() {
    while (_at != _end && (*_at == ' ' || *_at == '\t' || *_at == '\n' || *_at == '\r')) ++_at;
  }

  bool take(char c) {
    if (_at == _end || *_at != c) return false;
    ++_at;
    return true;
  }

  // From an opening quote past the closing one.
  bool skipString() {
    ++_at;
    while (true) {
      const void *quote = std::memchr(_at, '"', size_t(_end - _at));
      if (!quote) return false;
      const char *at = static_cast<const char *>(quote);
      // Escaped when an odd run of backslashes stands before it.
      const char *run = at;
      while (run != _at && run[-1] == '\\') --run;
      _at = at + 1;
      if ((at - run) % 2 == 0) return true;
    }
  }

  bool skipValue() {
    if (_at == _end) return false;
    if (*_at == '"') return skipString();
    if (*_at == '{' || *_at == '[') {
      int depth = 0;
      while (_at != _end) {
        const char c = *_at;
        if (c == '"') {
          if (!skipString()) return false;
          continue;
        }
        if (c == '{' || c == '[') {
          ++depth;
        } else if (c == '}' || c == ']') {
          if (--depth == 0) {
            ++_at;
            return true;
          }
        }
        ++_at;
      }
      return false;
    }
    while (_at != _end && *_at != ',' && *_at != '}' && *_at != ']' && *_at != ' ' && *_at != '\t' && *_at != '\n' &&
           *_at != '\r')
      ++_at;
    return true;
  }

  const char *_at;
  const char *_end;
};

}  // namespace

std::optional<QList<VpnKeyNew>> readVpnKeyHeaders(std::string_view utf8) { return HeaderScanner(utf8).read(); }
