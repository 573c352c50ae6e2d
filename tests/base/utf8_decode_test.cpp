#include "base/utf8_decode.h"

#include <gtest/gtest.h>

#include <optional>

TEST(Utf8Decode, DecodesValidTextAndRefusesTheRest) {
  struct Case {
    const char *utf8;
    std::optional<std::u32string> decoded;
  };
  const Case cases[] = {
      {"", U""},
      {"ger", U"ger"},
      {"Гер", U"Гер"},
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", U"\U0001F1E9\U0001F1EA"},
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", U"\uFFFF\U0010FFFF"},
      {"\x80", std::nullopt},                  // continuation without a lead
      {"\xC3", std::nullopt},                  // cut off
      {"\xE2\x82", std::nullopt},              // cut off
      {"\xC3(", std::nullopt},                 // lead without its continuation
      {"\xC0\x80", std::nullopt},              // overlong
      {"\xE0\x80\xAF", std::nullopt},          // overlong
      {"\xED\xA0\x80", std::nullopt},          // surrogate
      {"\xF4\x90\x80\x80", std::nullopt},      // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", std::nullopt},  // five bytes
      {"\xFF", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.utf8);
    std::u32string out = U"kept";
    const bool ok = appendUtf8Decoded(c.utf8, out);
    EXPECT_EQ(ok, c.decoded.has_value());
    EXPECT_EQ(out, U"kept" + c.decoded.value_or(U""));
  }
}
