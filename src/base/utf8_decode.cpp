#include "base/utf8_decode.h"

bool appendUtf8Decoded(std::string_view utf8, std::u32string &out) {
  const std::size_t start = out.size();
  const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    std::size_t length;
    char32_t c, least;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, least = 0x10000;
    } else {
      out.resize(start);
      return false;
    }
    if (size - i < length) {
      out.resize(start);
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80) {
        out.resize(start);
        return false;
      }
      c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.resize(start);
      return false;
    }
    out.push_back(c);
    i += length;
  }
  return true;
}
