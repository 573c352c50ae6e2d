/*
 * Decodes strict base64 through a 128-entry table that maps both alphabets' characters to their
 * six-bit values. Whole groups of four characters each become three bytes, then a final padded
 * group becomes one or two bytes.
 */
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
  // A length that is not a multiple of four is rejected. Empty text decodes to an empty array.
  if (size % 4 != 0) return std::nullopt;
  qsizetype padding = 0;
  if (size > 0 && text[size - 1] == QLatin1Char('=')) padding = text[size - 2] == QLatin1Char('=') ? 2 : 1;

  const auto value = [](char16_t c) -> int { return c < 128 ? kTable[c] : -1; };
  // The size is exact: 8 characters ending in "==" give 8 / 4 * 3 - 2 = 4 bytes.
  QByteArray out(size / 4 * 3 - padding, Qt::Uninitialized);
  char *p = out.data();
  const char16_t *in = text.utf16();
  // Whole groups of four first; the last group may be padded.
  const qsizetype whole = padding ? size - 4 : size;
  for (qsizetype i = 0; i < whole; i += 4) {
    const int a = value(in[i]), b = value(in[i + 1]), c = value(in[i + 2]), d = value(in[i + 3]);
    // The OR of the four values is negative when any of them is -1, for example an "=" or a blank
    // in the middle of the text.
    if ((a | b | c | d) < 0) return std::nullopt;
    const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
    *p++ = char(bits >> 16);
    *p++ = char(bits >> 8);
    *p++ = char(bits);
  }
  if (padding) {
    const char16_t *last = in + size - 4;
    const int a = value(last[0]), b = value(last[1]);
    // With "==" the third character is padding and counts as zero.
    const int c = padding == 2 ? 0 : value(last[2]);
    if ((a | b | c) < 0) return std::nullopt;
    const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
    *p++ = char(bits >> 16);
    if (padding == 1) *p++ = char(bits >> 8);
  }
  return out;
}
