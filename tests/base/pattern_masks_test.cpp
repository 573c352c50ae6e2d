#include "base/pattern_masks.h"

#include <gtest/gtest.h>

#include <string>

TEST(PatternMasks, FindsEveryPositionAndForgetsThePatternOnClear) {
  // 64 code points, most outside ASCII and spaced so that several share a slot of the table.
  std::u32string first;
  for (char32_t k = 0; k < 64; ++k) first.push_back(k % 4 == 0 ? U'a' + k / 4 : 0x400 + k * 128);
  first[63] = first[1];  // one code point at two positions
  PatternMasks masks;
  masks.build(first);
  for (std::size_t k = 1; k < 63; ++k) {
    const std::uint64_t expected = (std::uint64_t(1) << k) | (k == 1 ? std::uint64_t(1) << 63 : 0);
    EXPECT_EQ(masks.get(first[k]), expected) << k;
  }
  EXPECT_EQ(masks.get(U'z'), 0u);
  EXPECT_EQ(masks.get(0x401), 0u);
  masks.clear();

  const std::u32string second = U"гер ger";
  masks.build(second);
  EXPECT_EQ(masks.get(U'г'), 0b1u);
  EXPECT_EQ(masks.get(U'r'), 0b1000000u);
  for (std::size_t k = 0; k < 64; ++k) {
    if (second.find(first[k]) == std::u32string::npos) {
      EXPECT_EQ(masks.get(first[k]), 0u) << k;
    }
  }
  masks.clear();
}
