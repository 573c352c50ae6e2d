#include "base/fuzzy_ratio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// The white space that separates words: what Python's str.split() splits on.
bool isSpace(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// Half to even, as the scores have always been rounded: 42.5 -> 42, 43.5 -> 44. Written out rather
// than left to the floating-point environment's rounding mode.
int roundHalfEven(double x) {
  double whole = std::floor(x);
  const double fraction = x - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return int(whole);
}

int percent(double similarity) { return roundHalfEven(100 * similarity); }

// The longest common subsequence of a pattern of `length` <= 64 code points (given by its masks)
// and `text`, bit-parallel: one machine word holds a whole column of the table (Allison and Dix,
// Hyyrö).
std::size_t commonSubsequenceBits(const PatternMasks &masks, std::size_t length, std::u32string_view text) {
  std::uint64_t row = ~std::uint64_t(0);
  for (const char32_t c : text) {
    const std::uint64_t u = row & masks.get(c);
    row = (row + u) | (row - u);
  }
  const std::uint64_t all = length == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << length) - 1;
  return std::size_t(std::popcount(~row & all));
}

}  // namespace

int FuzzyRatio::weightedRatio(std::u32string_view a, std::u32string_view b) {
  if (a.empty() || b.empty()) return 0;
  constexpr double kTokenScale = 0.95;
  const int plain = ratio(a, b);
  const double lengthRatio = double(std::max(a.size(), b.size())) / double(std::min(a.size(), b.size()));
  // The token scores are at most 100 scaled as below: a score already that high cannot lose to
  // them, and they are not worked out.
  if (lengthRatio < 1.5) {
    if (plain >= 100 * kTokenScale) return plain;
    const auto [sortedScore, setScore] = wordRatios(a, b, false);
    // Scaled as the reference scales them: (score × 0.95) × scale.
    const double sorted = sortedScore * kTokenScale;
    const double set = setScore * kTokenScale;
    return roundHalfEven(std::max({double(plain), sorted, set}));
  }
  const double partialScale = lengthRatio > 8 ? 0.6 : 0.9;
  const double partial = partialRatio(a, b) * partialScale;
  if (std::max(double(plain), partial) >= 100 * kTokenScale * partialScale) {
    return roundHalfEven(std::max(double(plain), partial));
  }
  const auto [sortedScore, setScore] = wordRatios(a, b, true);
  const double sorted = sortedScore * kTokenScale * partialScale;
  const double set = setScore * kTokenScale * partialScale;
  return roundHalfEven(std::max({double(plain), partial, sorted, set}));
}

std::pair<int, int> FuzzyRatio::wordRatios(std::u32string_view a, std::u32string_view b, bool partial) {
  sortWords(a, b);
  const int sorted = sortedWordsRatio(partial);
  return {sorted, a == b ? 100 : wordSetRatio(a, b, partial, sorted)};
}

int FuzzyRatio::ratio(std::u32string_view a, std::u32string_view b) {
  if (a == b) return 100;
  if (a.empty() || b.empty()) return 0;
  return percent(similarity(a, b));
}

int FuzzyRatio::partialRatio(std::u32string_view a, std::u32string_view b) {
  if (a == b) return 100;
  if (a.empty() || b.empty()) return 0;
  const bool aShorter = a.size() <= b.size();
  const std::u32string_view shorter = aShorter ? a : b;
  const std::u32string_view longer = aShorter ? b : a;
  // The shorter text is the pattern of every comparison here: its masks serve them all.
  const bool bits = shorter.size() <= PatternMasks::kMaxLength;
  if (bits) _masks.build(shorter);
  double best = 0;
  for (const MatchingBlock &block : _matching.find(shorter, longer, bits ? &_masks : nullptr)) {
    const std::size_t start = block.destStart > block.sourceStart ? block.destStart - block.sourceStart : 0;
    const std::u32string_view window = longer.substr(start, shorter.size());
    const double similar =
        bits ? double(2 * commonSubsequenceBits(_masks, shorter.size(), window)) / double(shorter.size() + window.size())
             : similarity(shorter, window);
    best = std::max(best, similar);
    // The reference stops at the first window above 0.995 with 100, which rounding gives anyway.
    if (similar > 0.995) break;
  }
  if (bits) _masks.clear();
  return best > 0.995 ? 100 : percent(best);
}

int FuzzyRatio::tokenSortRatio(std::u32string_view a, std::u32string_view b, bool partial) {
  sortWords(a, b);
  return sortedWordsRatio(partial);
}

int FuzzyRatio::tokenSetRatio(std::u32string_view a, std::u32string_view b, bool partial) {
  if (a == b) return 100;
  if (a.empty() || b.empty()) return 0;
  sortWords(a, b);
  return wordSetRatio(a, b, partial, std::nullopt);
}

void FuzzyRatio::sortWords(std::u32string_view a, std::u32string_view b) {
  _wordsA = a;
  _wordsB = b;
  tokenize(a, _tokensA);
  sortTokens(a, _tokensA);
  tokenize(b, _tokensB);
  sortTokens(b, _tokensB);
}

int FuzzyRatio::sortedWordsRatio(bool partial) {
  joinTokens(_wordsA, _tokensA, _textA);
  joinTokens(_wordsB, _tokensB, _textB);
  return partial ? partialRatio(_textA, _textB) : ratio(_textA, _textB);
}

int FuzzyRatio::wordSetRatio(std::u32string_view a, std::u32string_view b, bool partial,
                             std::optional<int> sortedWordsScore) {
  // Each side's words as a set, in order.
  const auto unique = [](std::u32string_view text, std::vector<Token> &tokens) {
    const auto same = [text](const Token &x, const Token &y) {
      return text.substr(x.offset, x.length) == text.substr(y.offset, y.length);
    };
    const std::size_t before = tokens.size();
    tokens.erase(std::unique(tokens.begin(), tokens.end(), same), tokens.end());
    return tokens.size() != before;
  };
  const bool repeatedA = unique(a, _tokensA);
  const bool repeatedB = unique(b, _tokensB);

  _common.clear();
  _onlyA.clear();
  _onlyB.clear();
  std::size_t i = 0, j = 0;
  while (i < _tokensA.size() || j < _tokensB.size()) {
    if (j == _tokensB.size()) {
      _onlyA.push_back(_tokensA[i++]);
      continue;
    }
    if (i == _tokensA.size()) {
      _onlyB.push_back(_tokensB[j++]);
      continue;
    }
    const std::u32string_view x = a.substr(_tokensA[i].offset, _tokensA[i].length);
    const std::u32string_view y = b.substr(_tokensB[j].offset, _tokensB[j].length);
    if (x < y) {
      _onlyA.push_back(_tokensA[i++]);
    } else if (y < x) {
      _onlyB.push_back(_tokensB[j++]);
    } else {
      _common.push_back(_tokensA[i++]);
      ++j;
    }
  }

  // Shortcuts that give what the comparisons below would. Both combined texts start with the
  // common words, so the partial ratio of those against either is 100.
  if (partial && !_common.empty()) return 100;
  // Without common or repeated words each combined text is that side's sorted words.
  if (sortedWordsScore && _common.empty() && !repeatedA && !repeatedB) {
    return std::max({_tokensA.empty() ? 100 : 0, _tokensB.empty() ? 100 : 0, *sortedWordsScore});
  }

  // "common words" + " " + "own words", with the space dropped when either part is empty.
  joinTokens(a, _common, _sect);
  const auto combine = [this](std::u32string_view text, const std::vector<Token> &own, std::u32string &out) {
    joinTokens(text, own, out);
    if (!_sect.empty()) {
      if (!out.empty()) out.insert(out.begin(), U' ');
      out.insert(0, _sect);
    }
  };
  combine(a, _onlyA, _textA);
  combine(b, _onlyB, _textB);

  if (partial) {
    return std::max({partialRatio(_sect, _textA), partialRatio(_sect, _textB), partialRatio(_textA, _textB)});
  }
  return std::max({ratio(_sect, _textA), ratio(_sect, _textB), ratio(_textA, _textB)});
}

double FuzzyRatio::similarity(std::u32string_view a, std::u32string_view b) {
  const std::size_t total = a.size() + b.size();
  if (total == 0) return 1.0;
  return double(2 * commonSubsequence(a, b)) / double(total);
}

std::size_t FuzzyRatio::commonSubsequence(std::u32string_view a, std::u32string_view b) {
  std::size_t common = 0;
  while (!a.empty() && !b.empty() && a.front() == b.front()) {
    a.remove_prefix(1);
    b.remove_prefix(1);
    ++common;
  }
  while (!a.empty() && !b.empty() && a.back() == b.back()) {
    a.remove_suffix(1);
    b.remove_suffix(1);
    ++common;
  }
  if (a.size() > b.size()) std::swap(a, b);
  if (a.empty()) return common;

  if (a.size() <= PatternMasks::kMaxLength) {
    _masks.build(a);
    common += commonSubsequenceBits(_masks, a.size(), b);
    _masks.clear();
    return common;
  }

  _row.assign(b.size() + 1, 0);
  for (const char32_t c : a) {
    std::uint32_t diagonal = 0;
    for (std::size_t k = 0; k < b.size(); ++k) {
      const std::uint32_t above = _row[k + 1];
      _row[k + 1] = c == b[k] ? diagonal + 1 : std::max(above, _row[k]);
      diagonal = above;
    }
  }
  return common + _row[b.size()];
}

void FuzzyRatio::tokenize(std::u32string_view text, std::vector<Token> &tokens) {
  tokens.clear();
  std::size_t k = 0;
  while (k < text.size()) {
    while (k < text.size() && isSpace(text[k])) ++k;
    const std::size_t start = k;
    while (k < text.size() && !isSpace(text[k])) ++k;
    if (k > start) tokens.push_back({std::uint32_t(start), std::uint32_t(k - start)});
  }
}

void FuzzyRatio::sortTokens(std::u32string_view text, std::vector<Token> &tokens) {
  std::sort(tokens.begin(), tokens.end(), [text](const Token &x, const Token &y) {
    return text.substr(x.offset, x.length) < text.substr(y.offset, y.length);
  });
}

void FuzzyRatio::joinTokens(std::u32string_view text, const std::vector<Token> &tokens, std::u32string &out) {
  out.clear();
  for (const Token &token : tokens) {
    if (!out.empty()) out.push_back(U' ');
    out.append(text.substr(token.offset, token.length));
  }
}
