/*
 * Table-driven check of decodeStrictBase64, where each text either decodes to the listed bytes or
 * is refused (nullptr). Padded groups of four from either the standard or the URL-safe alphabet
 * pass, and the empty text gives empty bytes. Missing, misplaced or extra padding, blanks, a
 * newline and non-ASCII characters are all refused.
 */
#include "keys/strict_base64.h"

#include <gtest/gtest.h>

#include <QString>

TEST(StrictBase64, AcceptsOnlyPaddedBodiesOfEitherAlphabet) {
  struct Case {
    const char *text;
    const char *bytes;  // nullptr: refused
  };
  const Case cases[] = {
      {"", ""},          {"QQ==", "A"},     {"QUI=", "AB"},    {"QUJD", "ABC"},   {"QUJDRA==", "ABCD"},
      {"-_-_", "\xfb\xff\xbf"},              {"+/+/", "\xfb\xff\xbf"},              {"QQ", nullptr},
      {"QUI", nullptr},  {"Q===", nullptr}, {"====", nullptr}, {"QQ=A", nullptr}, {"QQ==QQ==", nullptr},
      {"QU I", nullptr}, {"QUJD\n", nullptr}, {"QUJ\xc3\xa9", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const auto decoded = decodeStrictBase64(QString::fromUtf8(c.text));
    ASSERT_EQ(decoded.has_value(), c.bytes != nullptr);
    if (decoded) {
      EXPECT_EQ(*decoded, QByteArray(c.bytes));
    }
  }
}
