#pragma once

#include <QValidator>

// Keeps a one-line field at most `limit` characters long, counted as code points: an emoji or a
// letter outside the basic plane is one character, not two UTF-16 units. What goes past the limit
// is cut from the text just put in (as a field's own length limit cuts a paste), at a character's
// boundary as the reader sees it, so no flag or accented letter is left in half.
class TitleLimit : public QValidator {
  Q_OBJECT
 public:
  explicit TitleLimit(int limit, QObject *parent = nullptr);

  int limit() const { return _limit; }
  void setLimit(int limit) { _limit = limit; }
  // The field's own length limit in UTF-16 units for `limit` code points: room for them all, and
  // one more, so that when the field cuts a long paste to it (anywhere, even inside a character)
  // there is always something over for validate() to take off, the cut character first.
  static int unitsFor(int limit) { return 2 * (limit + 1); }

  State validate(QString &input, int &pos) const override;

  static qsizetype codePoints(QStringView text);

 private:
  int _limit;
};
