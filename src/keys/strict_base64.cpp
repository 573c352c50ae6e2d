#include "keys/strict_base64.h"

#include <array>

namespace {

// Values of the characters of both alphabets; -1 for everything else.
constexpr std::array<qint8, 128> makeTable() {
  std::array<qint8, 128> table{};
  for (auto &v : table) v = -1;
  for (int i = 0; i < 26; ++i) {
    table['A' + i] = qint8(i);
    table['a' + i] = qint8(26 + i);
  }
  for (int i = 0; i < 10; ++i) table['0' + i] = qint8(52 + i);
  table['+'] = table['-'] = 62;
  table['/'] = table['_'] = 63;
  return table;
}
constexpr std::array<qint8, 128> kTable = makeTable();

}  // namespace

std::optional<QByteArray> decodeStrictBase64(QStringView text) {
  const qsizetype size = text.size();
  if (size % 4 != 0) return std::nullopt;
  qsizetype padding = 0;
  if (size > 0 && text.at(size - 1) == QLatin1Char('=')) padding = size > 1 && text.at(size - 2) == QLatin1Char('=') ? 2 : 1;

  QByteArray out(size / 4 * 3 - padding, Qt::Uninitialized);
  char *p = out.data();
  const char16_t *in = text.utf16();
  const qsizetype dataChars = size - padding;
  quint32 buffer = 0;
  int bits = 0;
  for (qsizetype i = 0; i < dataChars; ++i) {
    const char16_t c = in[i];
    const int value = c < 128 ? kTable[c] : -1;
    if (value < 0) return std::nullopt;
    buffer = (buffer << 6) | quint32(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *p++ = char((buffer >> bits) & 0xFF);
    }
  }
  return out;
}
