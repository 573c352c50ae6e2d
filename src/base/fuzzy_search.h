#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FuzzyMatch {
  std::size_t index;  // into the searched titles
  int score;          // 0 to 100

  bool operator==(const FuzzyMatch &) const = default;
};

// Every title in search order, or why the search could not be done.
struct FuzzySearchResult {
  std::vector<FuzzyMatch> matches;
  std::optional<std::string> error;  // when set, `matches` is empty
};

// Scores each UTF-8 title against the UTF-8 query, both lower-cased, with FuzzyRatio::weightedRatio
// and orders them all by `orderByScore`: nothing is left out, however low its score.
FuzzySearchResult fuzzySearch(std::string_view query, const std::vector<std::string> &titles);

// Indexes of `scores`, highest score first; among equal scores the later index comes first.
std::vector<FuzzyMatch> orderByScore(const std::vector<int> &scores);
