#include "engine/compact_json.h"

#include <QStringEncoder>

#include <string>

void CompactJson::_separate() {
  if (_afterKey) {
    _afterKey = false;
    return;
  }
  if (!_hasItems.empty()) {
    if (_hasItems.back()) _out += ',';
    _hasItems.back() = true;
  }
}

CompactJson &CompactJson::beginObject() {
  _separate();
  _out += '{';
  _closers.push_back('}');
  _hasItems.push_back(false);
  return *this;
}

CompactJson &CompactJson::beginArray() {
  _separate();
  _out += '[';
  _closers.push_back(']');
  _hasItems.push_back(false);
  return *this;
}

CompactJson &CompactJson::end() {
  _out += _closers.back();
  _closers.pop_back();
  _hasItems.pop_back();
  return *this;
}

CompactJson &CompactJson::key(std::string_view name) {
  _separate();
  _out += '"';
  _out += name;
  _out += "\":";
  _afterKey = true;
  return *this;
}

CompactJson &CompactJson::value(std::string_view utf8) {
  _separate();
  _appendEscaped(utf8);
  return *this;
}

CompactJson &CompactJson::value(const QString &text) {
  _separate();
  // Encoded straight into the buffer; almost no text needs escaping, and one that does is redone.
  const size_t start = _out.size();
  _out.resize(start + 2 + size_t(text.size()) * 3);
  char *const begin = _out.data() + start + 1;
  QStringEncoder encoder(QStringEncoder::Utf8);
  char *const end = encoder.appendToBuffer(begin, text);
  bool plain = true;
  for (const char *c = begin; c != end && plain; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    plain = byte >= 0x20 && byte != '"' && byte != '\\';
  }
  if (plain) {
    _out[start] = '"';
    *end = '"';
    _out.resize(size_t(end + 1 - _out.data()));
    return *this;
  }
  const std::string utf8(begin, end);
  _out.resize(start);
  _appendEscaped(utf8);
  return *this;
}

CompactJson &CompactJson::value(int number) {
  _separate();
  _out += std::to_string(number);
  return *this;
}

CompactJson &CompactJson::value(bool flag) {
  _separate();
  _out += flag ? "true" : "false";
  return *this;
}

void CompactJson::_appendEscaped(std::string_view utf8) {
  static const char hex[] = "0123456789abcdef";
  _out += '"';
  size_t plain = 0;  // start of the run of characters copied as they are
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    _out.append(utf8.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': _out += "\\\""; break;
      case '\\': _out += "\\\\"; break;
      case '\b': _out += "\\b"; break;
      case '\f': _out += "\\f"; break;
      case '\n': _out += "\\n"; break;
      case '\r': _out += "\\r"; break;
      case '\t': _out += "\\t"; break;
      default:
        _out += "\\u00";
        _out += hex[c >> 4];
        _out += hex[c & 15];
    }
  }
  _out.append(utf8.data() + plain, utf8.size() - plain);
  _out += '"';
}
