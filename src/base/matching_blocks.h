#pragma once

#include "base/pattern_masks.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct MatchingBlock {
  std::size_t sourceStart, destStart, length;
};

// The stretches two texts have in common along one particular optimal edit script (unit costs for
// insertion, deletion and replacement), ending with an empty block at both ends: the blocks that
// place the windows of the partial ratio. Among equally short scripts it picks the one
// python-Levenshtein picks, step for step, since another pick moves the windows: common ends are
// stripped first, and the walk back through the table keeps going in the direction it took, then
// prefers a match, then a replacement, then an insertion, then a deletion.
//
// The table is computed a column at a time in machine words when the source (less the common
// ends) has at most 64 code points, and cell by cell otherwise. The object keeps its buffers.
class MatchingBlocks {
 public:
  // `sourceMasks`, when given, are the masks of all of `source`, which has at most 64 code points.
  const std::vector<MatchingBlock> &find(std::u32string_view source, std::u32string_view dest,
                                         const PatternMasks *sourceMasks);

 private:
  enum EditType : std::uint8_t { kReplace, kInsert, kDelete };
  struct EditOp {
    EditType type;
    std::size_t sourcePos, destPos;
  };
  class CellTable;
  class ColumnTable;

  template <typename Table>
  void walkBack(const Table &table, std::u32string_view s1, std::u32string_view s2, std::size_t offset);

  std::vector<std::uint32_t> _cells;
  std::vector<std::uint64_t> _horizontalUp, _verticalUp, _diagonalSame;
  std::vector<EditOp> _ops;
  std::vector<MatchingBlock> _blocks;
};
