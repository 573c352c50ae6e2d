#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// One language's texts by key. The keys keep the order they were given in, so that both tables
// can be compared and listed the way they are written.
class LocaleTable {
 public:
  LocaleTable() = default;
  // Key and text taking turns; a trailing key without a text is ignored.
  explicit LocaleTable(const QStringList &keysAndTexts);

  // The text of `key`; the empty text when the table has no such key.
  QString value(const QString &key) const { return _texts.value(key); }
  bool contains(const QString &key) const { return _texts.contains(key); }
  const QStringList &keys() const { return _keys; }
  qsizetype size() const { return _keys.size(); }

  // Equal when both hold the same texts under the same keys, whatever their order.
  friend bool operator==(const LocaleTable &a, const LocaleTable &b) { return a._texts == b._texts; }

 private:
  QStringList _keys;
  QHash<QString, QString> _texts;
};

// Every text the interface shows, by key, in Russian and in English; Russian until another
// language is chosen. A plain object: AppState owns the one the program uses.
class LocaleCustom {
 public:
  // The 208 keys every client of the service shares, then this desktop client's own.
  static constexpr int kKeyCount = 256;

  // `supportBotHandle` ends the beta-version notice ("@name"); see supportBotHandle().
  explicit LocaleCustom(const QString &supportBotHandle = {});

  // The handle of the support bot: the last path segment of its link with "@" before it, or the
  // empty text when the link has no path.
  static QString supportBotHandle(const QString &supportLink);

  // The text of `key` in the current language; the empty text when the key is missing.
  QString text(const QString &key) const { return currentLocale().value(key); }

  // "Русский" for the Russian table, "English" for the English one, the empty text otherwise.
  QString localeName(const LocaleTable &table) const;
  // Makes `table` current when it equals one of the two tables; anything else is ignored.
  void changeLocale(const LocaleTable &table);

  // The two tables, Russian first.
  const QList<LocaleTable> &locales() const { return _locales; }
  const LocaleTable &currentLocale() const { return _locales.at(_current); }

  static LocaleTable russianTable(const QString &supportBotHandle);
  static LocaleTable englishTable(const QString &supportBotHandle);

 private:
  QList<LocaleTable> _locales;
  qsizetype _current = 0;
};

// `text` with its first character upper-cased and the rest lower-cased ("VPN" -> "Vpn"); the empty
// text stays empty. Works on whole characters, so letters outside the basic plane are kept intact.
QString capitalize(const QString &text);
