#include "base/lower_case.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

struct LowerRun {
  char32_t first, last;
  std::int32_t delta;
  std::uint8_t stride;
};

struct CodeRange {
  char32_t first, last;
};

#include "base/lower_case_table.inc"

template <typename Entry, std::size_t N>
const Entry *findRun(const Entry (&table)[N], char32_t c) {
  // The last entry starting at or before `c`; the tables are sorted and do not overlap.
  const Entry *next = std::upper_bound(std::begin(table), std::end(table), c,
                                       [](char32_t value, const Entry &entry) { return value < entry.first; });
  if (next == std::begin(table)) return nullptr;
  const Entry *run = next - 1;
  return c <= run->last ? run : nullptr;
}

bool inRanges(const CodeRange *begin, const CodeRange *end, char32_t c) {
  const CodeRange *next =
      std::upper_bound(begin, end, c, [](char32_t value, const CodeRange &range) { return value < range.first; });
  return next != begin && c <= (next - 1)->last;
}

bool isCased(char32_t c) { return inRanges(std::begin(kCased), std::end(kCased), c); }
bool isCaseIgnorable(char32_t c) { return inRanges(std::begin(kCaseIgnorable), std::end(kCaseIgnorable), c); }

char32_t lowerOne(char32_t c) {
  if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
  // Cyrillic capitals, the other common case in location titles.
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  // Above the last run (emoji among them) nothing changes.
  if (c > std::end(kLowerRuns)[-1].last) return c;
  const LowerRun *run = findRun(kLowerRuns, c);
  if (!run || (c - run->first) % run->stride != 0) return c;
  return char32_t(std::int32_t(c) + run->delta);
}

// A capital sigma is final when a cased letter comes before it and none after it, skipping
// case-ignorable code points (apostrophes, combining marks) on both sides.
bool sigmaIsFinal(std::u32string_view text, std::size_t at) {
  std::size_t before = at;
  while (before > 0 && isCaseIgnorable(text[before - 1])) --before;
  if (before == 0 || !isCased(text[before - 1])) return false;
  std::size_t after = at + 1;
  while (after < text.size() && isCaseIgnorable(text[after])) ++after;
  return after == text.size() || !isCased(text[after]);
}

}  // namespace

void appendLowerCase(std::u32string_view text, std::u32string &out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == 0x130) {
      out.push_back(U'i');
      out.push_back(0x307);
    } else if (c == 0x3A3) {
      out.push_back(sigmaIsFinal(text, i) ? 0x3C2 : 0x3C3);
    } else {
      out.push_back(lowerOne(c));
    }
  }
}

std::u32string toLowerCase(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  appendLowerCase(text, out);
  return out;
}
