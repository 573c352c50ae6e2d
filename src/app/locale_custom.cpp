#include "app/locale_custom.h"

#include <QUrl>

LocaleTable::LocaleTable(const QStringList &keysAndTexts) {
  for (qsizetype i = 0; i + 1 < keysAndTexts.size(); i += 2) {
    const QString &key = keysAndTexts.at(i);
    if (!_texts.contains(key)) _keys.append(key);
    _texts.insert(key, keysAndTexts.at(i + 1));
  }
}

LocaleCustom::LocaleCustom(const QString &supportBotHandle)
    : _locales{russianTable(supportBotHandle), englishTable(supportBotHandle)} {}

QString LocaleCustom::supportBotHandle(const QString &supportLink) {
  const QStringList segments = QUrl(supportLink).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (segments.isEmpty()) return {};
  const QString &name = segments.last();
  return name.startsWith(QLatin1Char('@')) ? name : QLatin1Char('@') + name;
}

QString LocaleCustom::localeName(const LocaleTable &table) const {
  if (table == _locales.at(0)) return QStringLiteral("Русский");
  if (table == _locales.at(1)) return QStringLiteral("English");
  return {};
}

void LocaleCustom::changeLocale(const LocaleTable &table) {
  for (qsizetype i = 0; i < _locales.size(); ++i) {
    if (table == _locales.at(i)) {
      _current = i;
      return;
    }
  }
}

QString capitalize(const QString &text) {
  if (text.isEmpty()) return text;
  // The first character may be a surrogate pair; upper-casing may also lengthen it ("ß" -> "SS").
  const qsizetype firstLength = text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate() ? 2 : 1;
  return text.first(firstLength).toUpper() + text.sliced(firstLength).toLower();
}
