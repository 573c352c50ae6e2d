#pragma once

#include <QValidator>

// Refuses an edit that would make a field longer than `limit` UTF-16 units, whole, rather than cut
// it: a key cut short is no key. refused() says so after the fact (queued: the field is still in
// the middle of the edit when the check runs).
//
// The field's own length limit must stay just above `limit` (fieldLengthFor), so that a paste of any
// size comes to this check already cut to that and the field never takes it all in (each character
// it takes costs a step of undo history, many times the character's own size).
class KeyLengthLimit : public QValidator {
  Q_OBJECT
 public:
  explicit KeyLengthLimit(int limit, QObject *parent = nullptr);

  int limit() const { return _limit; }
  void setLimit(int limit) { _limit = limit; }
  static int fieldLengthFor(int limit) { return limit + 1; }

  State validate(QString &input, int &pos) const override;

 Q_SIGNALS:
  void refused();

 private:
  int _limit;
};
