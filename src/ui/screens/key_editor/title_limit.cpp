#include "ui/screens/key_editor/title_limit.h"

#include <QTextBoundaryFinder>

#include <algorithm>

TitleLimit::TitleLimit(int limit, QObject *parent) : QValidator(parent), _limit(limit) {}

qsizetype TitleLimit::codePoints(QStringView text) {
  qsizetype count = text.size();
  for (const QChar c : text)
    if (c.isLowSurrogate()) --count;
  return count;
}

QValidator::State TitleLimit::validate(QString &input, int &pos) const {
  qsizetype excess = codePoints(input) - _limit;
  if (excess <= 0) return Acceptable;
  // The text before the cursor ends with what was just put in: the excess goes from there, a whole
  // character at a time; what is left over comes off the end.
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, input);
  const qsizetype end = std::clamp<qsizetype>(pos, 0, input.size());
  characters.setPosition(end);
  qsizetype start = end;
  while (excess > codePoints(QStringView(input).sliced(start, end - start))) {
    const qsizetype previous = characters.toPreviousBoundary();
    if (previous < 0) break;
    start = previous;
  }
  excess -= codePoints(QStringView(input).sliced(start, end - start));
  input.remove(start, end - start);
  pos = int(start);
  if (excess > 0) {
    characters = QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, input);
    characters.toEnd();
    qsizetype from = input.size();
    while (excess > codePoints(QStringView(input).sliced(from))) {
      const qsizetype previous = characters.toPreviousBoundary();
      if (previous < 0) break;
      from = previous;
    }
    input.truncate(from);
    pos = std::min<int>(pos, int(input.size()));
  }
  return Acceptable;
}
