#include "base/lower_case.h"

#include <gtest/gtest.h>

TEST(LowerCase, LowersAsPythonDoes) {
  struct Case {
    std::u32string text, lower;
  };
  const Case cases[] = {
      {U"", U""},
      {U"GERMANY, Frankfurt #12", U"germany, frankfurt #12"},
      {U"НИДЕРЛАНДЫ Ёж Ѐ", U"нидерланды ёж ѐ"},
      {U"🇩🇪 ÄÖÜ ẞ", U"🇩🇪 äöü ß"},
      // A dotted capital I keeps its dot as a combining mark.
      {U"İSTANBUL", U"i\u0307stanbul"},
      // A capital sigma that ends a word is a final sigma, also before an apostrophe; alone or
      // inside a word it is not.
      {U"ΟΔΟΣ ΑΘΗΝΑΣ", U"οδος αθηνας"},
      {U"ΟΔΟΣ' Α", U"οδος' α"},
      {U"Σ", U"σ"},
      {U"ΣΑ", U"σα"},
      {U"ΑΣΑ", U"ασα"},
      {U"1Σ", U"1σ"},
      // Title case and letters outside the Basic Multilingual Plane.
      {U"ǅ ǈ", U"ǆ ǉ"},
      {U"\U00010400\U0001E900", U"\U00010428\U0001E922"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(toLowerCase(c.text), c.lower);
  }
}
