#include "base/fuzzy_ratio.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

enum EditType : std::uint8_t { kReplace, kInsert, kDelete };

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

}  // namespace

int FuzzyRatio::weightedRatio(std::u32string_view a, std::u32string_view b) {
  if (a.empty() || b.empty()) return 0;
  constexpr double kTokenScale = 0.95;
  const int plain = ratio(a, b);
  const double lengthRatio = double(std::max(a.size(), b.size())) / double(std::min(a.size(), b.size()));
  if (lengthRatio < 1.5) {
    // The products are formed in this order so that they round exactly as the reference does.
    const double sorted = tokenSortRatio(a, b, false) * kTokenScale;
    const double set = tokenSetRatio(a, b, false) * kTokenScale;
    return roundHalfEven(std::max({double(plain), sorted, set}));
  }
  const double partialScale = lengthRatio > 8 ? 0.6 : 0.9;
  const double partial = partialRatio(a, b) * partialScale;
  const double sorted = tokenSortRatio(a, b, true) * kTokenScale * partialScale;
  const double set = tokenSetRatio(a, b, true) * kTokenScale * partialScale;
  return roundHalfEven(std::max({double(plain), partial, sorted, set}));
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
  findMatchingBlocks(shorter, longer);
  double best = 0;
  for (const Block &block : _blocks) {
    const std::size_t start = block.destStart > block.sourceStart ? block.destStart - block.sourceStart : 0;
    const double similar = similarity(shorter, longer.substr(start, shorter.size()));
    if (similar > 0.995) return 100;
    best = std::max(best, similar);
  }
  return percent(best);
}

int FuzzyRatio::tokenSortRatio(std::u32string_view a, std::u32string_view b, bool partial) {
  tokenize(a, _tokensA);
  sortTokens(a, _tokensA);
  joinTokens(a, _tokensA, _textA);
  tokenize(b, _tokensB);
  sortTokens(b, _tokensB);
  joinTokens(b, _tokensB, _textB);
  return partial ? partialRatio(_textA, _textB) : ratio(_textA, _textB);
}

int FuzzyRatio::tokenSetRatio(std::u32string_view a, std::u32string_view b, bool partial) {
  if (a == b) return 100;
  if (a.empty() || b.empty()) return 0;
  // Each side's words as a set, in order.
  const auto unique = [](std::u32string_view text, std::vector<Token> &tokens) {
    const auto same = [text](const Token &x, const Token &y) {
      return text.substr(x.offset, x.length) == text.substr(y.offset, y.length);
    };
    tokens.erase(std::unique(tokens.begin(), tokens.end(), same), tokens.end());
  };
  tokenize(a, _tokensA);
  sortTokens(a, _tokensA);
  unique(a, _tokensA);
  tokenize(b, _tokensB);
  sortTokens(b, _tokensB);
  unique(b, _tokensB);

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

  if (a.size() <= 64) {
    // Bit-parallel: one machine word holds a whole column of the table (Allison and Dix, Hyyrö).
    std::uint64_t row = ~std::uint64_t(0);
    for (const char32_t c : b) {
      std::uint64_t matches = 0;
      for (std::size_t k = 0; k < a.size(); ++k) matches |= std::uint64_t(a[k] == c) << k;
      const std::uint64_t u = row & matches;
      row = (row + u) | (row - u);
    }
    const std::uint64_t mask = a.size() == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << a.size()) - 1;
    return common + std::size_t(std::popcount(~row & mask));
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

// The matching blocks of one particular optimal edit script (unit costs for insert, delete and
// replace), followed by an empty block at both ends. Which script among equal ones decides where
// the partial ratio looks, so the table and the walk back through it follow the reference step
// for step: common ends stripped first, and on the way back keep going in the direction taken,
// then prefer a match, then a replacement, then an insertion, then a deletion.
void FuzzyRatio::findMatchingBlocks(std::u32string_view source, std::u32string_view dest) {
  _ops.clear();
  _blocks.clear();
  std::size_t len1 = source.size(), len2 = dest.size();
  const char32_t *s1 = source.data();
  const char32_t *s2 = dest.data();
  std::size_t offset = 0;
  while (len1 > 0 && len2 > 0 && *s1 == *s2) {
    --len1, --len2, ++s1, ++s2, ++offset;
  }
  while (len1 > 0 && len2 > 0 && s1[len1 - 1] == s2[len2 - 1]) {
    --len1, --len2;
  }

  const std::size_t rows = len1 + 1, cols = len2 + 1;
  _matrix.resize(rows * cols);
  std::uint32_t *matrix = _matrix.data();
  for (std::size_t j = 0; j < cols; ++j) matrix[j] = std::uint32_t(j);
  for (std::size_t i = 1; i < rows; ++i) {
    const std::uint32_t *above = matrix + (i - 1) * cols;
    std::uint32_t *cell = matrix + i * cols;
    const char32_t c = s1[i - 1];
    std::uint32_t x = std::uint32_t(i);
    cell[0] = x;
    for (std::size_t j = 1; j < cols; ++j) {
      x = std::min({x + 1, above[j - 1] + std::uint32_t(c != s2[j - 1]), above[j] + 1});
      cell[j] = x;
    }
  }

  std::size_t i = len1, j = len2;
  const std::uint32_t *p = matrix + rows * cols - 1;
  int direction = 0;  // -1 inserting, 1 deleting
  while (i || j) {
    if (direction < 0 && j && *p == *(p - 1) + 1) {
      _ops.push_back({kInsert, i + offset, --j + offset});
      p -= 1;
    } else if (direction > 0 && i && *p == *(p - cols) + 1) {
      _ops.push_back({kDelete, --i + offset, j + offset});
      p -= cols;
    } else if (i && j && *p == *(p - cols - 1) && s1[i - 1] == s2[j - 1]) {
      --i, --j;
      p -= cols + 1;
      direction = 0;
    } else if (i && j && *p == *(p - cols - 1) + 1) {
      --i, --j;
      _ops.push_back({kReplace, i + offset, j + offset});
      p -= cols + 1;
      direction = 0;
    } else if (direction == 0 && j && *p == *(p - 1) + 1) {
      _ops.push_back({kInsert, i + offset, --j + offset});
      p -= 1;
      direction = -1;
    } else if (direction == 0 && i && *p == *(p - cols) + 1) {
      _ops.push_back({kDelete, --i + offset, j + offset});
      p -= cols;
      direction = 1;
    } else {
      break;  // cannot happen with a consistent table
    }
  }

  // The stretches between edits (collected last to first) are the matching blocks.
  std::size_t sourcePos = 0, destPos = 0;
  for (auto op = _ops.rbegin(); op != _ops.rend(); ++op) {
    if (sourcePos < op->sourcePos || destPos < op->destPos) {
      _blocks.push_back({sourcePos, destPos, op->sourcePos - sourcePos});
      sourcePos = op->sourcePos;
      destPos = op->destPos;
    }
    if (op->type != kInsert) ++sourcePos;
    if (op->type != kDelete) ++destPos;
  }
  if (sourcePos < source.size() || destPos < dest.size()) {
    _blocks.push_back({sourcePos, destPos, source.size() - sourcePos});
  }
  _blocks.push_back({source.size(), dest.size(), 0});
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
