/*
 * Decodes the UTF-8 query and each title, lower-cases them, scores every title against the query
 * with one FuzzyRatio and orders all titles by score. A single scratch buffer serves every decode.
 * The first text that fails to decode ends the search with an error, and the titles are numbered
 * from 1 in that error.
 */
#include "base/fuzzy_search.h"

#include "base/fuzzy_ratio.h"
#include "base/lower_case.h"
#include "base/utf8_decode.h"

#include <algorithm>
#include <exception>

namespace {

// Decodes and lower-cases `utf8` into `out` through the scratch buffer `decoded`.
bool lowerCased(std::string_view utf8, std::u32string &decoded, std::u32string &out) {
  decoded.clear();
  if (!appendUtf8Decoded(utf8, decoded)) return false;
  out.clear();
  appendLowerCase(decoded, out);
  return true;
}

}  // namespace

FuzzySearchResult fuzzySearch(std::string_view query, const std::vector<std::string> &titles) {
  FuzzySearchResult result;
  try {
    std::u32string decoded, lowerQuery, lowerTitle;
    if (!lowerCased(query, decoded, lowerQuery)) {
      result.error = "the search text is not valid UTF-8";
      return result;
    }
    // One instance is reused for every title, so its buffers grow only to the longest text.
    FuzzyRatio ratio;
    std::vector<int> scores;
    scores.reserve(titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
      if (!lowerCased(titles[i], decoded, lowerTitle)) {
        result.error = "the title of location " + std::to_string(i + 1) + " is not valid UTF-8";
        return result;
      }
      scores.push_back(ratio.weightedRatio(lowerQuery, lowerTitle));
    }
    result.matches = orderByScore(scores);
  } catch (const std::exception &e) {
    // Only running out of memory can get here.
    result.matches.clear();
    result.error = e.what();
  }
  return result;
}

std::vector<FuzzyMatch> orderByScore(const std::vector<int> &scores) {
  std::vector<FuzzyMatch> order;
  order.reserve(scores.size());
  for (std::size_t i = 0; i < scores.size(); ++i) order.push_back({i, scores[i]});
  std::sort(order.begin(), order.end(), [](const FuzzyMatch &x, const FuzzyMatch &y) {
    // Ties go to the higher index: scores {50, 70, 50} give indexes 1, 2, 0.
    return x.score != y.score ? x.score > y.score : x.index > y.index;
  });
  return order;
}
