#pragma once

#include "base/matching_blocks.h"
#include "base/pattern_masks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Similarity scores of two texts, 0 to 100, as common fuzzy string matching computes them; the
// location search ranks titles by `weightedRatio`. Texts are sequences of code points compared
// exactly as given: lower-case both first for a case-blind score. Each score is the one Python's
// fuzzywuzzy gives with python-Levenshtein installed and full_process=False (WRatio, ratio,
// partial_ratio and the token functions), to the point: the edit script it picks among equally
// short ones decides where the partial ratio looks, and it rounds half to even.
//
// One FuzzyRatio keeps its working buffers between calls: scoring many pairs allocates nothing
// once they have grown to the longest text. Use one per thread.
class FuzzyRatio {
 public:
  // 0 when either text is empty. Otherwise the largest of the plain ratio and, when the longer
  // text is at least 1.5 times as long as the shorter, the partial ratio and the partial token
  // ratios scaled by 0.9 (0.6 past 8 times as long; the token ones by a further 0.95), or else the
  // token ratios scaled by 0.95; rounded to a whole number.
  int weightedRatio(std::u32string_view a, std::u32string_view b);

  // The plain ratio: 2 × (longest common subsequence) / (total length), as a whole percentage.
  int ratio(std::u32string_view a, std::u32string_view b);
  // The best plain ratio of the shorter text against a window of the longer one as long as the
  // shorter, the windows placed by the matching blocks of an optimal edit script.
  int partialRatio(std::u32string_view a, std::u32string_view b);
  // Ratios of the texts with their white-space separated words sorted.
  int tokenSortRatio(std::u32string_view a, std::u32string_view b, bool partial);
  // Ratios between the sorted common words and the common words followed by each side's own.
  int tokenSetRatio(std::u32string_view a, std::u32string_view b, bool partial);

 private:
  struct Token {
    std::uint32_t offset, length;
  };

  // The token sort and token set ratios together, sharing the work on the words.
  std::pair<int, int> wordRatios(std::u32string_view a, std::u32string_view b, bool partial);
  // Splits both texts into words (_tokensA, _tokensB) and sorts them.
  void sortWords(std::u32string_view a, std::u32string_view b);
  int sortedWordsRatio(bool partial);
  // After sortWords; turns the word lists into sets. `sortedWordsScore`: sortedWordsRatio's result.
  int wordSetRatio(std::u32string_view a, std::u32string_view b, bool partial, std::optional<int> sortedWordsScore);
  double similarity(std::u32string_view a, std::u32string_view b);
  std::size_t commonSubsequence(std::u32string_view a, std::u32string_view b);
  void tokenize(std::u32string_view text, std::vector<Token> &tokens);
  void sortTokens(std::u32string_view text, std::vector<Token> &tokens);
  void joinTokens(std::u32string_view text, const std::vector<Token> &tokens, std::u32string &out);

  PatternMasks _masks;
  MatchingBlocks _matching;
  std::vector<std::uint32_t> _row;
  std::u32string_view _wordsA, _wordsB;
  std::vector<Token> _tokensA, _tokensB;
  std::vector<Token> _onlyA, _onlyB, _common;
  std::u32string _textA, _textB, _sect;
};
