#include "base/json_scan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kBlock = 64;

// 64 bytes, from the stretch itself or, for its last few bytes, copied and padded with spaces (which
// none of the masks below takes).
class Block {
 public:
  Block(const char *at, const char *end) : _bytes(at) {
    if (end - at < kBlock) {
      std::memset(_padded, ' ', kBlock);
      std::memcpy(_padded, at, size_t(end - at));
      _bytes = _padded;
    }
#if defined(__SSE2__)
    for (int i = 0; i < 4; ++i) _part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(_bytes + 16 * i));
#endif
  }

  // The bytes equal to `c`, one bit each, the first byte lowest.
  uint64_t equal(char c) const {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) mask |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_part[i], wanted)))) << (16 * i);
    return mask;
#else
    uint64_t mask = 0;
    for (int i = 0; i < kBlock; ++i) mask |= uint64_t(_bytes[i] == c) << i;
    return mask;
#endif
  }

  // The bytes equal to `c` once their 0x20 bit is set: '[' and '{' for '{', ']' and '}' for '}'.
  uint64_t equalFolded(char c) const {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    const __m128i fold = _mm_set1_epi8(0x20);
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i folded = _mm_or_si128(_part[i], fold);
      mask |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, wanted)))) << (16 * i);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int i = 0; i < kBlock; ++i) mask |= uint64_t((_bytes[i] | 0x20) == c) << i;
    return mask;
#endif
  }

 private:
  const char *_bytes;
  char _padded[kBlock];
#if defined(__SSE2__)
  __m128i _part[4];
#endif
};

// The characters a backslash escapes, given the backslashes of a block; `escapedCarry` says whether
// the block's first character is escaped, and becomes that for the next block. Runs of backslashes
// pair up from their start: each odd one escapes the character after it.
uint64_t escapedBy(uint64_t backslashes, uint64_t &escapedCarry) {
  constexpr uint64_t kEvenBits = 0x5555555555555555ULL;
  backslashes &= ~escapedCarry;
  const uint64_t followsBackslash = backslashes << 1 | escapedCarry;
  // Runs that start on an odd bit, added to the backslashes, carry out of the run's end: what is
  // left marks where the runs that start on even bits end, which flips their pairing.
  const uint64_t oddStarts = backslashes & ~kEvenBits & ~followsBackslash;
  uint64_t evenStartEnds = 0;
  escapedCarry = __builtin_add_overflow(oddStarts, backslashes, &evenStartEnds) ? 1 : 0;
  return (kEvenBits ^ (evenStartEnds << 1)) & followsBackslash;
}

// Each bit the XOR of the bits up to it: 1 between an opening mark and its closing one.
uint64_t runningXor(uint64_t bits) {
  for (int shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
  return bits;
}

int lowestBit(uint64_t bits) { return __builtin_ctzll(bits); }

}  // namespace

namespace JsonScan {

const char *textEnd(const char *from, const char *end) {
  uint64_t escapedCarry = 0;
  for (const char *at = from; at < end; at += kBlock) {
    const Block block(at, end);
    const uint64_t quotes = block.equal('"') & ~escapedBy(block.equal('\\'), escapedCarry);
    if (quotes) return at + lowestBit(quotes);
  }
  return nullptr;
}

const char *escapedBracketedEnd(const char *from, const char *end) {
  if (from == end || (*from != '{' && *from != '[')) return nullptr;
  uint64_t escapedCarry = 0;
  uint64_t backslashesBefore = 0;  // the last block's, for the two characters before this one's first
  uint64_t inTextCarry = 0;
  int depth = 0;
  for (const char *at = from; at < end; at += kBlock) {
    const Block block(at, end);
    const uint64_t backslashes = block.equal('\\');
    const uint64_t escaped = escapedBy(backslashes, escapedCarry);
    const uint64_t quotes = block.equal('"');
    if (quotes & ~escaped) return nullptr;  // the outer text ends here
    // An inner text's quote is written \" and a quote escaped inside it \\\": one backslash before
    // the quote marks the text's start or end. Longer runs (rare: a quote or a backslash at the end
    // of a text) are counted: an inner text's end has 1, 5, 9… of them.
    const uint64_t twoBefore = backslashes << 2 | backslashesBefore >> 62;
    uint64_t marks = quotes & ~twoBefore;
    for (uint64_t longer = quotes & twoBefore; longer; longer &= longer - 1) {
      const int bit = lowestBit(longer);
      int run = 0;
      for (const char *back = at + bit - 1; back >= from && *back == '\\'; --back) ++run;
      if (run % 4 == 1) marks |= uint64_t(1) << bit;
    }
    backslashesBefore = backslashes;
    const uint64_t inText = runningXor(marks) ^ inTextCarry;
    inTextCarry = uint64_t(int64_t(inText) >> 63);
    // What the outer text escapes besides quotes: inside the inner texts anything but \u (which
    // could spell a quote); between them only the white space \n, \r and \t.
    for (uint64_t other = escaped & ~quotes; other; other &= other - 1) {
      const int bit = lowestBit(other);
      const char c = at[bit];
      if (c == 'u') return nullptr;
      if (!(inText >> bit & 1) && c != 'n' && c != 'r' && c != 't') return nullptr;
    }
    const uint64_t openers = block.equalFolded('{') & ~inText;
    const uint64_t closers = block.equalFolded('}') & ~inText;
    for (uint64_t brackets = openers | closers; brackets; brackets &= brackets - 1) {
      const int bit = lowestBit(brackets);
      if (openers >> bit & 1) {
        ++depth;
      } else if (--depth == 0) {
        return at + bit + 1;
      }
    }
  }
  return nullptr;
}

}  // namespace JsonScan
