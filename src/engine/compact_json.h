#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

// Writes JSON text straight into a buffer, members in the order they are written, with no white
// space between tokens: the form of the core configurations. Texts are escaped as the usual JSON
// writers do (quote, backslash and the control characters; everything else as UTF-8). Writing the
// text directly keeps a configuration of thousands of entries as cheap as serialising a tree that
// was already built.
class CompactJson {
 public:
  // `expectedSize`: the bytes the text will roughly take, to spare the buffer's regrowth.
  explicit CompactJson(size_t expectedSize = 256) { _out.reserve(expectedSize); }

  CompactJson &beginObject();
  CompactJson &beginArray();
  // Closes the innermost object or array.
  CompactJson &end();
  // The name of the next member of the current object: one of the program's own ASCII names, which
  // need no escaping.
  CompactJson &key(std::string_view name);

  CompactJson &value(std::string_view utf8);
  CompactJson &value(const char *utf8) { return value(std::string_view(utf8)); }
  CompactJson &value(const QString &text);
  CompactJson &value(int number);
  CompactJson &value(bool flag);

  // key(name).value(v)
  template <typename T>
  CompactJson &member(std::string_view name, const T &v) {
    return key(name).value(v);
  }

  QByteArray utf8() const { return QByteArray(_out.data(), qsizetype(_out.size())); }
  QString text() const { return QString::fromUtf8(_out.data(), qsizetype(_out.size())); }

 private:
  void _separate();
  void _appendEscaped(std::string_view utf8);

  std::string _out;
  // One per open object or array: its closing bracket and whether it holds anything yet.
  std::vector<char> _closers;
  std::vector<bool> _hasItems;
  bool _afterKey = false;
};
