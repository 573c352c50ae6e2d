/*
 * Builds a version-4 UUID string from 16 random bytes. The version and variant bits are forced,
 * then each byte is written as two lower-case hex digits, with a dash before bytes 4, 6, 8 and 10.
 */
#include "keys/random_uuid.h"

#include <QRandomGenerator>

QString randomUuid() {
  quint8 bytes[16];
  QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes), 4);
  bytes[6] = static_cast<quint8>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<quint8>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  QString out(36, Qt::Uninitialized);
  QChar *p = out.data();
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *p++ = QLatin1Char('-');
    *p++ = QLatin1Char(kHex[bytes[i] >> 4]);
    *p++ = QLatin1Char(kHex[bytes[i] & 0x0F]);
  }
  return out;
}
