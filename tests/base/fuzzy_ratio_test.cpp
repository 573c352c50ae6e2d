#include "base/fuzzy_ratio.h"
#include "base/fuzzy_search.h"
#include "base/lower_case.h"
#include "base/utf8_decode.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct ScoreCase {
  const char *query;
  const char *title;
  // weighted, ratio, partial, token sort, token set, partial token sort, partial token set
  std::array<int, 7> scores;
};

// Scores the reference implementation gives, with their generator beside them in data/.
#include "data/fuzzy_scores.inc"

std::u32string lowerCased(const char *utf8) {
  std::u32string decoded;
  EXPECT_TRUE(appendUtf8Decoded(utf8, decoded));
  return toLowerCase(decoded);
}

TEST(FuzzyRatio, ScoresAsTheReferenceDoes) {
  // One scorer for every pair: buffers grown by a long pair must not leak into the next.
  FuzzyRatio ratio;
  for (const ScoreCase &c : kScoreCases) {
    SCOPED_TRACE(std::string("query \"") + c.query + "\", title \"" + c.title + "\"");
    const std::u32string query = lowerCased(c.query);
    const std::u32string title = lowerCased(c.title);
    const std::array<int, 7> scores = {ratio.weightedRatio(query, title),
                                       ratio.ratio(query, title),
                                       ratio.partialRatio(query, title),
                                       ratio.tokenSortRatio(query, title, false),
                                       ratio.tokenSetRatio(query, title, false),
                                       ratio.tokenSortRatio(query, title, true),
                                       ratio.tokenSetRatio(query, title, true)};
    EXPECT_EQ(scores, c.scores);
    // The search lower-cases the raw texts itself and gives the same score.
    const FuzzySearchResult searched = fuzzySearch(c.query, {c.title});
    ASSERT_FALSE(searched.error);
    ASSERT_EQ(searched.matches.size(), 1u);
    EXPECT_EQ(searched.matches[0].score, c.scores[0]);
  }
}

TEST(FuzzyRatio, TypingGerRanksGermanyFirst) {
  FuzzyRatio ratio;
  EXPECT_EQ(ratio.weightedRatio(U"ger", U"germany"), 90);
  EXPECT_EQ(ratio.weightedRatio(U"ger", U"netherlands"), 60);
  EXPECT_EQ(ratio.weightedRatio(U"ger", U"georgia"), 60);
  EXPECT_EQ(ratio.weightedRatio(U"", U"germany"), 0);
  EXPECT_EQ(ratio.weightedRatio(U"germany", U""), 0);
}

}  // namespace
