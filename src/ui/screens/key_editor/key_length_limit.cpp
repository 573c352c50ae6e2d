/*
 * A validator that accepts text up to the set length and otherwise rejects it, signalling
 * refused() later.
 */
#include "ui/screens/key_editor/key_length_limit.h"

#include <QMetaObject>

KeyLengthLimit::KeyLengthLimit(int limit, QObject *parent) : QValidator(parent), _limit(limit) {}

QValidator::State KeyLengthLimit::validate(QString &input, int &) const {
  // The length counts UTF-16 units; input exactly at the limit is accepted.
  if (input.size() <= _limit) return Acceptable;
  auto *self = const_cast<KeyLengthLimit *>(this);  // validate() is const in QValidator's interface
  QMetaObject::invokeMethod(self, &KeyLengthLimit::refused, Qt::QueuedConnection);
  return Invalid;
}
