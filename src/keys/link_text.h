#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// The whole link a server entry was made of, kept as its UTF-8: half the room of a QString for the
// ASCII that links are (a subscription carries thousands). Reads as a QString where one is needed.
class LinkText {
 public:
  LinkText() = default;
  LinkText(const QString &text) : _utf8(utf8Of(text)) {}

  operator QString() const { return toString(); }
  QString toString() const { return QString::fromUtf8(_utf8); }
  std::string toStdString() const { return _utf8.toStdString(); }
  const QByteArray &utf8() const { return _utf8; }
  bool isEmpty() const { return _utf8.isEmpty(); }

  friend bool operator==(const LinkText &a, const LinkText &b) { return a._utf8 == b._utf8; }
  friend bool operator==(const LinkText &a, const QString &b) { return a.toString() == b; }

 private:
  // Exactly the size of the text: toUtf8() leaves room for three bytes a character.
  static QByteArray utf8Of(const QString &text) {
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) return text.toLatin1();
    QByteArray utf8 = text.toUtf8();
    utf8.squeeze();
    return utf8;
  }

  QByteArray _utf8;
};
