/*
 * Finds the stretches two texts share along one optimal unit-cost edit script. find strips the
 * common prefix and suffix and builds a distance table over what is left: bit-parallel column
 * words when source masks are given, otherwise a full cell array. walkBack then traces that table
 * from the bottom-right corner to the origin, recording edits last to first in _ops. The gaps
 * between those edits, read forward, become _blocks. Both table classes answer the same four
 * questions, so walkBack is written once as a template; they refer to the object's buffers, which
 * are reused between calls.
 */
#include "base/matching_blocks.h"

#include <algorithm>

// The edit distance table D of s1 (rows i) against s2 (columns j), D[i][0] = i, D[0][j] = j,
// answering the four questions the walk back asks about a cell.
class MatchingBlocks::CellTable {
 public:
  CellTable(std::vector<std::uint32_t> &cells, std::u32string_view s1, std::u32string_view s2)
      : _cols(s2.size() + 1), _cells(cells) {
    const std::size_t rows = s1.size() + 1;
    // One row more than s1 and one column more than s2: for "abc" against "abcd" that is 4 × 5 =
    // 20 cells.
    _cells.resize(rows * _cols);
    std::uint32_t *d = _cells.data();
    for (std::size_t j = 0; j < _cols; ++j) d[j] = std::uint32_t(j);
    for (std::size_t i = 1; i < rows; ++i) {
      const std::uint32_t *above = d + (i - 1) * _cols;
      std::uint32_t *row = d + i * _cols;
      const char32_t c = s1[i - 1];
      std::uint32_t x = std::uint32_t(i);
      row[0] = x;
      for (std::size_t j = 1; j < _cols; ++j) {
        // x carries the cell to the left, so each cell is the least of an insertion, a diagonal
        // step (one more only on a mismatch) and a deletion.
        x = std::min({x + 1, above[j - 1] + std::uint32_t(c != s2[j - 1]), above[j] + 1});
        row[j] = x;
      }
    }
  }

  bool leftIsOneLess(std::size_t i, std::size_t j) const { return at(i, j) == at(i, j - 1) + 1; }
  bool aboveIsOneLess(std::size_t i, std::size_t j) const { return at(i, j) == at(i - 1, j) + 1; }
  bool diagonalIsSame(std::size_t i, std::size_t j) const { return at(i, j) == at(i - 1, j - 1); }
  bool diagonalIsOneLess(std::size_t i, std::size_t j) const { return at(i, j) == at(i - 1, j - 1) + 1; }

 private:
  std::uint32_t at(std::size_t i, std::size_t j) const { return _cells[i * _cols + j]; }

  std::size_t _cols;
  std::vector<std::uint32_t> &_cells;
};

// The same table held as differences between neighbouring cells, one machine word per column
// (bit i - 1 for row i), computed with the bit-parallel edit distance of Myers in Hyyrö's form.
// Along a diagonal a cell is the one before it or one more, never anything else.
class MatchingBlocks::ColumnTable {
 public:
  // `masks(c)`: the rows of s1 holding c.
  template <typename Masks>
  ColumnTable(std::vector<std::uint64_t> &horizontalUp, std::vector<std::uint64_t> &verticalUp,
              std::vector<std::uint64_t> &diagonalSame, std::size_t rows, std::u32string_view s2, Masks masks)
      : _horizontalUp(horizontalUp), _verticalUp(verticalUp), _diagonalSame(diagonalSame) {
    _horizontalUp.resize(s2.size() + 1);
    _verticalUp.resize(s2.size() + 1);
    _diagonalSame.resize(s2.size() + 1);
    // Shifting a 64-bit word by 64 is undefined, so a full pattern takes all bits directly.
    std::uint64_t vp = rows == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << rows) - 1;  // D[i][0] = i
    std::uint64_t vn = 0;
    for (std::size_t j = 1; j <= s2.size(); ++j) {
      const std::uint64_t x = masks(s2[j - 1]) | vn;
      // A set bit marks a row whose cell equals the one before it on the diagonal.
      const std::uint64_t d0 = (((x & vp) + vp) ^ vp) | x;
      const std::uint64_t hp = vn | ~(d0 | vp);
      const std::uint64_t hn = vp & d0;
      _horizontalUp[j] = hp;
      _diagonalSame[j] = d0;
      // The shifted-in 1 is row 0's step, since D[0][j] is one more than D[0][j - 1].
      const std::uint64_t hpShifted = (hp << 1) | 1;  // D[0][j] = j
      vp = (hn << 1) | ~(d0 | hpShifted);
      vn = hpShifted & d0;
      _verticalUp[j] = vp;
    }
  }

  // Row 0 and column 0 grow by one per step, so their answers need no stored bit.
  bool leftIsOneLess(std::size_t i, std::size_t j) const { return i == 0 || bit(_horizontalUp[j], i); }
  bool aboveIsOneLess(std::size_t i, std::size_t j) const { return j == 0 || bit(_verticalUp[j], i); }
  bool diagonalIsSame(std::size_t i, std::size_t j) const { return bit(_diagonalSame[j], i); }
  bool diagonalIsOneLess(std::size_t i, std::size_t j) const { return !bit(_diagonalSame[j], i); }

 private:
  // Rows start at 1, so row 1 is bit 0.
  static bool bit(std::uint64_t word, std::size_t row) { return (word >> (row - 1)) & 1; }

  std::vector<std::uint64_t> &_horizontalUp, &_verticalUp, &_diagonalSame;
};

template <typename Table>
void MatchingBlocks::walkBack(const Table &table, std::u32string_view s1, std::u32string_view s2,
                              std::size_t offset) {
  std::size_t i = s1.size(), j = s2.size();
  // Continuing in the last direction keeps runs of insertions or deletions together, as the chosen
  // script requires.
  int direction = 0;  // -1 inserting, 1 deleting
  while (i || j) {
    if (direction < 0 && j && table.leftIsOneLess(i, j)) {
      --j;
      _ops.push_back({kInsert, i + offset, j + offset});
    } else if (direction > 0 && i && table.aboveIsOneLess(i, j)) {
      --i;
      _ops.push_back({kDelete, i + offset, j + offset});
    } else if (i && j && table.diagonalIsSame(i, j) && s1[i - 1] == s2[j - 1]) {
      --i, --j;
      direction = 0;
    } else if (i && j && table.diagonalIsOneLess(i, j)) {
      --i, --j;
      _ops.push_back({kReplace, i + offset, j + offset});
      direction = 0;
    } else if (direction == 0 && j && table.leftIsOneLess(i, j)) {
      --j;
      _ops.push_back({kInsert, i + offset, j + offset});
      direction = -1;
    } else if (direction == 0 && i && table.aboveIsOneLess(i, j)) {
      --i;
      _ops.push_back({kDelete, i + offset, j + offset});
      direction = 1;
    } else {
      break;  // cannot happen with a consistent table
    }
  }
}

const std::vector<MatchingBlock> &MatchingBlocks::find(std::u32string_view source, std::u32string_view dest,
                                                       const PatternMasks *sourceMasks) {
  _ops.clear();
  _blocks.clear();
  std::size_t offset = 0;
  while (offset < source.size() && offset < dest.size() && source[offset] == dest[offset]) ++offset;
  std::u32string_view s1 = source.substr(offset), s2 = dest.substr(offset);
  while (!s1.empty() && !s2.empty() && s1.back() == s2.back()) {
    s1.remove_suffix(1);
    s2.remove_suffix(1);
  }

  if (sourceMasks && !s1.empty()) {
    const std::uint64_t rows = s1.size() == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << s1.size()) - 1;
    // Moves source[offset] to bit 0 and drops the stripped suffix: with offset 2 and 3 rows left,
    // source bit 2 becomes bit 0 under the mask 0b111.
    const auto masks = [sourceMasks, offset, rows](char32_t c) { return (sourceMasks->get(c) >> offset) & rows; };
    walkBack(ColumnTable(_horizontalUp, _verticalUp, _diagonalSame, s1.size(), s2, masks), s1, s2, offset);
  } else {
    walkBack(CellTable(_cells, s1, s2), s1, s2, offset);
  }

  // The stretches between edits (collected last to first) are the matching blocks.
  std::size_t sourcePos = 0, destPos = 0;
  for (auto op = _ops.rbegin(); op != _ops.rend(); ++op) {
    // A gap before this edit is a common stretch: starting at (0, 0), a replacement at (2, 2)
    // yields the block {0, 0, 2}.
    if (sourcePos < op->sourcePos || destPos < op->destPos) {
      _blocks.push_back({sourcePos, destPos, op->sourcePos - sourcePos});
      sourcePos = op->sourcePos;
      destPos = op->destPos;
    }
    // A replacement advances both texts, an insertion only dest, and a deletion only source.
    if (op->type != kInsert) ++sourcePos;
    if (op->type != kDelete) ++destPos;
  }
  // What remains after the last edit matches to the end, the stripped suffix included, so its
  // length is the same in both texts.
  if (sourcePos < source.size() || destPos < dest.size()) {
    _blocks.push_back({sourcePos, destPos, source.size() - sourcePos});
  }
  // The closing empty block sits at both texts' lengths.
  _blocks.push_back({source.size(), dest.size(), 0});
  return _blocks;
}
