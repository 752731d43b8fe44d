// Every legal position of every three- and four-man class, for both sides to move: its index lies
// below the stored table's size, no two positions that are not images of each other under the
// class's symmetries share an index, and the images map where the scheme says.
//
// Positions are enumerated in the folded domain (the side to move's king in the triangle a1-d1-d4,
// or on files a-d with pawns); every image of such a position under the board symmetries and the
// colour exchange is computed from it, so the whole board is covered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tablebase/index/index.h"
#include "tests/tablebase/tb_test_support.h"

namespace {

using namespace tablebase;
using tbtest::ClassMen;
using tbtest::Position;

struct TableCase {
  int row;
  int side;
};

std::string CaseName(const testing::TestParamInfo<TableCase>& info) {
  return std::string(table_descriptors[info.param.row].class_name) + (info.param.side ? "_btm" : "_wtm");
}

bool OnMainDiagonal(int s) { return (s & 7) == (s >> 3); }

class Exhaustive {
 public:
  Exhaustive(int row, int side) : c_(tbtest::MenOfRow(row)), side_(side) {
    range_ = IndexRange(row, side);
    positions_ = table_descriptors[row].positions[side];
    seen_.assign(range_ / 8 + 1, 0);
    symmetric_ = (table_descriptors[row].flags & TB_SYMMETRIC) != 0;
  }

  void Run() {
    const int stm_king = side_, other_king = 1 - side_;
    for (int nk = 0; nk < 64; ++nk) {
      if (c_.pawns ? (nk & 7) > 3 : !in_fold_triangle[nk]) continue;
      for (int ok = 0; ok < 64; ++ok) {
        if (tbtest::Adjacent(nk, ok)) continue;
        if (!c_.pawns && OnMainDiagonal(nk) && !on_or_below_diagonal[ok]) continue;
        p_.sq[stm_king] = nk;
        p_.sq[other_king] = ok;
        PlaceMen(2);
        if (testing::Test::HasFailure()) return;
      }
    }
  }

  std::uint64_t positions_seen = 0;
  std::uint64_t largest = 0;
  std::uint64_t range_ = 0, positions_ = 0;

 private:
  void PlaceMen(size_t i) {
    if (i >= std::size(p_.sq)) return;
    if (i == c_.men.size()) {
      p_.ep = NO_EN_PASSANT;
      if (!tbtest::Legal(c_, p_, side_)) return;
      Check(p_);
      if (c_.both_sides_pawns) TryEnPassant();
      return;
    }
    const tbtest::Man& m = c_.men[i];
    int lo = m.letter == 'p' ? 8 : 0, hi = m.letter == 'p' ? 55 : 63;
    const tbtest::Man& prev = c_.men[i - 1];
    if (i > 2 && prev.list == m.list && prev.letter == m.letter) lo = std::max(lo, p_.sq[i - 1] + 1);
    for (int s = lo; s <= hi; ++s) {
      bool taken = false;
      for (size_t j = 0; j < i; ++j) taken |= p_.sq[j] == s;
      if (taken) continue;
      p_.sq[i] = s;
      PlaceMen(i + 1);
      if (testing::Test::HasFailure()) return;
    }
  }

  // Positions in which the other side's pawn has just advanced two squares past a pawn of the side
  // to move.
  void TryEnPassant() {
    int up = side_ == 0 ? 8 : -8;
    for (size_t i = 2; i < c_.men.size(); ++i) {
      if (c_.men[i].letter != 'p' || c_.men[i].list == side_) continue;
      Position q = p_;
      q.ep = p_.sq[i] + up;
      if (q.ep < 0 || q.ep > 63 || !tbtest::Legal(c_, q, side_)) continue;
      Check(q);
    }
  }

  std::uint64_t Index(const Position& p, int mirror = 0) const { return tbtest::Index(c_, side_, p, mirror); }

  void Check(const Position& p) {
    ++positions_seen;
    std::uint64_t index = Index(p);
    ASSERT_LT(index, positions_) << Describe(p);
    ASSERT_FALSE(seen_[index >> 3] >> (index & 7) & 1) << "two positions share index " << index << ": "
                                                          << Describe(p);
    seen_[index >> 3] |= static_cast<std::uint8_t>(1 << (index & 7));
    if (index > largest) largest = index;

    if (c_.pawns) {
      // The file mirror shares the entry; so does the colour-exchanged image (ranks reversed, read
      // with the mirror flag), and its file mirror.
      ASSERT_EQ(Index(tbtest::Apply(c_, p, 1)), index) << "file mirror of " << Describe(p);
      ASSERT_EQ(Index(tbtest::Apply(c_, p, 2), 1), index) << "colour exchange of " << Describe(p);
      ASSERT_EQ(Index(tbtest::Apply(c_, p, 3), 1), index) << "colour exchange of " << Describe(p);
    } else {
      // Every image under the eight symmetries shares the entry, except that with both kings on the
      // a1-h8 diagonal the images that transpose the position share the transposed position's entry.
      bool both_on_diagonal = OnMainDiagonal(p.sq[0]) && OnMainDiagonal(p.sq[1]);
      std::uint64_t transposed = both_on_diagonal ? Index(tbtest::Apply(c_, p, 4)) : index;
      for (int g = 1; g < 8; ++g) {
        ASSERT_EQ(Index(tbtest::Apply(c_, p, g)), (g & 4) ? transposed : index)
            << "symmetry " << g << " of " << Describe(p);
      }
      ASSERT_EQ(Index(p, 1), index) << "mirror flag on " << Describe(p);
    }
    if (symmetric_) {
      // One table serves both sides: the other side's function on the exchanged lists.
      tbtest::Lists l = tbtest::ToLists(c_, p);
      int mirror = c_.pawns ? 1 : 0;
      ASSERT_EQ(table_descriptors[c_.row].index_fn[1 - side_](l.second, l.first, p.ep, mirror), index)
          << "exchanged sides of " << Describe(p);
    }
  }

  std::string Describe(const Position& p) const {
    std::string s = c_.name + (side_ ? " btm:" : " wtm:");
    for (size_t i = 0; i < c_.men.size(); ++i) {
      s += ' ';
      s += static_cast<char>(c_.men[i].list == 0 ? c_.men[i].letter - 'a' + 'A' : c_.men[i].letter);
      s += static_cast<char>('a' + (p.sq[i] & 7));
      s += static_cast<char>('1' + (p.sq[i] >> 3));
    }
    if (p.ep != NO_EN_PASSANT) s += " ep " + std::to_string(p.ep);
    return s;
  }

  ClassMen c_;
  int side_;
  bool symmetric_ = false;
  Position p_;
  std::vector<std::uint8_t> seen_;
};

class TablebaseIndexExhaustive : public testing::TestWithParam<TableCase> {};

TEST_P(TablebaseIndexExhaustive, LegalPositions) {
  tbtest::EnsureTables();
  Exhaustive run(GetParam().row, GetParam().side);
  run.Run();
  EXPECT_GT(run.positions_seen, 0u);
  // The stored table ends where the legal positions end: its last entry belongs to one.
  EXPECT_EQ(run.largest + 1, run.positions_) << "range " << run.range_;
}

std::vector<TableCase> SmallTables() {
  std::vector<TableCase> cases;
  for (int row = 1; row <= 35; ++row) {
    cases.push_back({row, 0});
    cases.push_back({row, 1});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ThreeAndFourMen, TablebaseIndexExhaustive, testing::ValuesIn(SmallTables()), CaseName);

}  // namespace
