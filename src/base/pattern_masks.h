#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// For a text of at most 64 code points, the positions of each code point in it as a bit mask
// (bit k for position k): the "pattern" of bit-parallel edit distance and common subsequence
// algorithms. ASCII is looked up directly, everything else in a small open-addressed table.
// `build` and `clear` touch only the pattern's own entries, so one object serves many patterns.
class PatternMasks {
 public:
  static constexpr std::size_t kMaxLength = 64;

  PatternMasks() {
    _ascii.fill(0);
    _slots.fill({kEmpty, 0});
  }

  // At most kMaxLength code points; `pattern` must stay alive until `clear`.
  void build(std::u32string_view pattern) {
    _pattern = pattern;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
      const char32_t c = pattern[k];
      const std::uint64_t bit = std::uint64_t(1) << k;
      if (c < 128) {
        _ascii[c] |= bit;
        continue;
      }
      std::size_t i = slotOf(c);
      while (_slots[i].key != kEmpty && _slots[i].key != c) i = (i + 1) % kSlots;
      if (_slots[i].key == kEmpty) _used[_usedCount++] = std::uint8_t(i);
      _slots[i].key = c;
      _slots[i].mask |= bit;
    }
  }

  void clear() {
    for (const char32_t c : _pattern) {
      if (c < 128) _ascii[c] = 0;
    }
    for (std::size_t k = 0; k < _usedCount; ++k) _slots[_used[k]] = {kEmpty, 0};
    _usedCount = 0;
    _pattern = {};
  }

  std::uint64_t get(char32_t c) const {
    if (c < 128) return _ascii[c];
    std::size_t i = slotOf(c);
    while (_slots[i].key != kEmpty) {
      if (_slots[i].key == c) return _slots[i].mask;
      i = (i + 1) % kSlots;
    }
    return 0;
  }

 private:
  static constexpr char32_t kEmpty = 0xFFFFFFFF;
  static constexpr std::size_t kSlots = 128;  // twice the longest pattern: short probe runs
  struct Slot {
    char32_t key;
    std::uint64_t mask;
  };

  static std::size_t slotOf(char32_t c) { return (std::uint32_t(c) * 2654435761u) >> 25; }

  std::array<std::uint64_t, 128> _ascii;
  std::array<Slot, kSlots> _slots;
  std::array<std::uint8_t, kMaxLength> _used;  // the slots the pattern took
  std::size_t _usedCount = 0;
  std::u32string_view _pattern;
};
