#include "base/fuzzy_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SearchCase {
  const char *query;
  std::vector<std::string> titles;
  std::vector<std::size_t> order;
};

// Orders the reference implementation gives, with their generator beside them in data/.
#include "data/fuzzy_searches.inc"

std::vector<std::size_t> indexes(const std::vector<FuzzyMatch> &matches) {
  std::vector<std::size_t> out;
  for (const FuzzyMatch &match : matches) out.push_back(match.index);
  return out;
}

TEST(FuzzySearch, OrdersEveryTitleAsTheReferenceDoes) {
  for (const SearchCase &c : kSearchCases) {
    SCOPED_TRACE(std::string("query \"") + c.query + "\"");
    const FuzzySearchResult result = fuzzySearch(c.query, c.titles);
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(indexes(result.matches), c.order);
  }
}

TEST(FuzzySearch, HighestScoreFirstAndLaterFirstAmongEqualScores) {
  struct Case {
    std::vector<int> scores;
    std::vector<std::size_t> order;
  };
  const Case cases[] = {
      {{}, {}},
      {{0}, {0}},
      {{10, 20, 30}, {2, 1, 0}},
      {{30, 20, 10}, {0, 1, 2}},
      {{50, 50, 50}, {2, 1, 0}},
      {{50, 90, 50, 90, 0}, {3, 1, 2, 0, 4}},
      {{0, 100, 0, 0}, {1, 3, 2, 0}},
  };
  for (const Case &c : cases) {
    const std::vector<FuzzyMatch> order = orderByScore(c.scores);
    EXPECT_EQ(indexes(order), c.order);
    for (const FuzzyMatch &match : order) EXPECT_EQ(match.score, c.scores[match.index]);
  }
}

TEST(FuzzySearch, TypingGerKeepsAllThreeByScore) {
  const std::vector<std::string> titles = {"Germany", "Netherlands", "Georgia"};
  const FuzzySearchResult result = fuzzySearch("GER", titles);
  ASSERT_FALSE(result.error);
  const std::vector<FuzzyMatch> expected = {{0, 90}, {2, 60}, {1, 60}};
  EXPECT_EQ(result.matches, expected);
}

TEST(FuzzySearch, TextThatIsNotUtf8FailsWithAReason) {
  const FuzzySearchResult badTitle = fuzzySearch("ger", {"Germany", "Ger\xC3", "Georgia"});
  ASSERT_TRUE(badTitle.error);
  EXPECT_EQ(*badTitle.error, "the title of location 2 is not valid UTF-8");
  EXPECT_TRUE(badTitle.matches.empty());

  const FuzzySearchResult badQuery = fuzzySearch("g\xFF", {"Germany"});
  ASSERT_TRUE(badQuery.error);
  EXPECT_EQ(*badQuery.error, "the search text is not valid UTF-8");
  EXPECT_TRUE(badQuery.matches.empty());
}

}  // namespace
