#include "base/matching_blocks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<std::size_t>> flatten(const std::vector<MatchingBlock> &blocks) {
  std::vector<std::vector<std::size_t>> out;
  for (const MatchingBlock &block : blocks) out.push_back({block.sourceStart, block.destStart, block.length});
  return out;
}

}  // namespace

// As python-Levenshtein gives them.
TEST(MatchingBlocks, BlocksOfAKnownScript) {
  MatchingBlocks blocks;
  using Blocks = std::vector<std::vector<std::size_t>>;
  EXPECT_EQ(flatten(blocks.find(U"abc", U"xabcx", nullptr)), (Blocks{{0, 1, 3}, {3, 5, 0}}));
  EXPECT_EQ(flatten(blocks.find(U"ger", U"germany", nullptr)), (Blocks{{0, 0, 3}, {3, 7, 0}}));
  EXPECT_EQ(flatten(blocks.find(U"ger", U"ger", nullptr)), (Blocks{{0, 0, 3}, {3, 3, 0}}));
  // Two replacements, not a deletion and an insertion around the "b".
  EXPECT_EQ(flatten(blocks.find(U"ab", U"ba", nullptr)), (Blocks{{2, 2, 0}}));
}

// The column-at-a-time table must pick the same script as the cell-by-cell one, ties included:
// small alphabets make many equally short scripts.
TEST(MatchingBlocks, ColumnsAndCellsPickTheSameScript) {
  std::mt19937 random(7);
  const std::u32string alphabet = U"ab гер🇩🇪";
  const auto text = [&](std::size_t length) {
    std::u32string out;
    for (std::size_t k = 0; k < length; ++k) out.push_back(alphabet[random() % alphabet.size()]);
    return out;
  };
  MatchingBlocks byColumns, byCells;
  PatternMasks masks;
  for (int round = 0; round < 3000; ++round) {
    const std::u32string source = text(1 + random() % 64);
    const std::u32string dest = text(random() % 90);
    masks.build(source);
    const auto columns = flatten(byColumns.find(source, dest, &masks));
    masks.clear();
    ASSERT_EQ(columns, flatten(byCells.find(source, dest, nullptr))) << round;
  }
}
