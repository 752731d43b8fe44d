// Properties of all 880 index functions on random legal positions: the index lies below the stored
// size, like men may stand in either slot, symmetric and colour-exchanged images share the entry,
// the en-passant square counts only where a capture is possible.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tablebase/index/index.h"
#include "tests/tablebase/tb_test_support.h"

namespace {

using namespace tablebase;
using tbtest::ClassMen;
using tbtest::Position;

constexpr int kSamples = 1500;

std::string Describe(const ClassMen& c, int side, const Position& p) {
  std::string s = c.name + (side ? " btm:" : " wtm:");
  for (size_t i = 0; i < c.men.size(); ++i) {
    s += ' ';
    s += static_cast<char>(c.men[i].list == 0 ? c.men[i].letter - 'a' + 'A' : c.men[i].letter);
    s += static_cast<char>('a' + (p.sq[i] & 7));
    s += static_cast<char>('1' + (p.sq[i] >> 3));
  }
  if (p.ep != NO_EN_PASSANT) s += " ep " + std::to_string(p.ep);
  return s;
}

// Like men in the reverse order of their slots.
Position ReverseLikeMen(const ClassMen& c, const Position& p) {
  Position q = p;
  size_t i = 2;
  while (i < c.men.size()) {
    size_t j = i;
    while (j + 1 < c.men.size() && c.men[j + 1].list == c.men[i].list && c.men[j + 1].letter == c.men[i].letter) ++j;
    for (size_t k = i; k <= j; ++k) q.sq[k] = p.sq[i + j - k];
    i = j + 1;
  }
  return q;
}

void CheckImages(const ClassMen& c, int side, const Position& p, std::uint64_t index) {
  using tbtest::Apply;
  using tbtest::Index;
  if (c.pawns) {
    ASSERT_EQ(Index(c, side, Apply(c, p, 1)), index) << "file mirror of " << Describe(c, side, p);
    ASSERT_EQ(Index(c, side, Apply(c, p, 2), 1), index) << "colour exchange of " << Describe(c, side, p);
    ASSERT_EQ(Index(c, side, Apply(c, p, 3), 1), index) << "colour exchange of " << Describe(c, side, p);
  } else {
    // Flip the side to move's king into the quadrant a1-d4 first: that shares the entry, and from
    // there the images that transpose the position are the ones that may leave it.
    int king = p.sq[side];
    Position folded = Apply(c, p, ((king & 7) >= 4 ? 1 : 0) | ((king >> 3) >= 4 ? 2 : 0));
    ASSERT_EQ(Index(c, side, folded), index) << "quadrant image of " << Describe(c, side, p);
    auto diagonal = [](int s) { return (s & 7) == (s >> 3); };
    bool both_on_diagonal = diagonal(folded.sq[0]) && diagonal(folded.sq[1]);
    std::uint64_t transposed = both_on_diagonal ? Index(c, side, Apply(c, folded, 4)) : index;
    for (int g = 1; g < 8; ++g) {
      ASSERT_EQ(Index(c, side, Apply(c, folded, g)), (g & 4) ? transposed : index)
          << "symmetry " << g << " of " << Describe(c, side, folded);
    }
    ASSERT_EQ(Index(c, side, p, 1), index) << "mirror flag on " << Describe(c, side, p);
  }
  if (table_descriptors[c.row].flags & TB_SYMMETRIC) {
    tbtest::Lists l = tbtest::ToLists(c, p);
    ASSERT_EQ(table_descriptors[c.row].index_fn[1 - side](l.second, l.first, p.ep, c.pawns ? 1 : 0), index)
        << "exchanged sides of " << Describe(c, side, p);
  }
}

class TablebaseIndexProperties : public testing::TestWithParam<int> {};

TEST_P(TablebaseIndexProperties, RandomLegalPositions) {
  tbtest::EnsureTables();
  int row = GetParam();
  ClassMen c = tbtest::MenOfRow(row);
  std::mt19937_64 random(1000 + row);
  for (int side = 0; side < 2; ++side) {
    std::uint64_t positions = table_descriptors[row].positions[side];
    std::uint64_t normal = NormalIndexRange(row, side);
    for (int n = 0; n < kSamples; ++n) {
      Position p = tbtest::RandomLegalPosition(c, side, random, false);
      std::uint64_t index = tbtest::Index(c, side, p);
      ASSERT_LT(index, normal) << Describe(c, side, p);
      ASSERT_LT(index, positions) << Describe(c, side, p);
      ASSERT_EQ(tbtest::Index(c, side, ReverseLikeMen(c, p)), index) << "slots of " << Describe(c, side, p);
      CheckImages(c, side, p, index);

      // An en-passant square that allows no capture leaves the index as it is; without pawns on both
      // sides every square is ignored.
      Position q = p;
      q.ep = static_cast<int>(random() % 64);
      bool possible = c.both_sides_pawns && tbtest::Legal(c, q, side);
      if (!possible) {
        ASSERT_EQ(tbtest::Index(c, side, q), index) << Describe(c, side, q);
      }
      for (int bad : {64, 100, 126, 128, 255, -1, -56}) {
        q.ep = bad;
        ASSERT_EQ(tbtest::Index(c, side, q), index) << Describe(c, side, q);
      }

      if (c.both_sides_pawns) {
        Position e = tbtest::RandomLegalPosition(c, side, random, true);
        std::uint64_t ep_index = tbtest::Index(c, side, e);
        ASSERT_GE(ep_index, normal) << Describe(c, side, e);
        ASSERT_LT(ep_index, positions) << Describe(c, side, e);
        ASSERT_EQ(tbtest::Index(c, side, ReverseLikeMen(c, e)), ep_index) << "slots of " << Describe(c, side, e);
        CheckImages(c, side, e, ep_index);
      }
    }
  }
}

std::vector<int> AllRows() {
  std::vector<int> rows;
  for (int r = 1; r < TB_ROWS; ++r) rows.push_back(r);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(AllClasses, TablebaseIndexProperties, testing::ValuesIn(AllRows()),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(table_descriptors[info.param].class_name);
                         });

// En-passant squares that no capture can use count as none: each case breaks one condition of a
// real double step of the black d-pawn beside the white e5 pawn.
TEST(TablebaseIndexProperties, ImpossibleEnPassantSquares) {
  tbtest::EnsureTables();
  ClassMen c = tbtest::MenOfRow(tbtest::RowOf("kppkp"));  // men: K, k, P, P, p
  using tbtest::Sq;
  struct Case {
    const char* what;
    int white_pawns[2];
    int black_pawn;
    int ep;
    bool valid;
  } cases[] = {
      {"real double step", {Sq("e5"), Sq("a2")}, Sq("d5"), Sq("d6"), true},
      {"no pawn beside", {Sq("f5"), Sq("a2")}, Sq("d5"), Sq("d6"), false},
      {"captured pawn missing", {Sq("e5"), Sq("a2")}, Sq("d4"), Sq("d6"), false},
      {"wrong rank", {Sq("e4"), Sq("a2")}, Sq("d4"), Sq("d5"), false},
      {"square occupied", {Sq("e5"), Sq("d6")}, Sq("d5"), Sq("d6"), false},
      {"origin occupied", {Sq("e5"), Sq("d7")}, Sq("d5"), Sq("d6"), false},
      {"wrapped file", {Sq("a6"), Sq("a2")}, Sq("h5"), Sq("h6"), false},
      {"off the board", {Sq("e5"), Sq("a2")}, Sq("d5"), 64, false},
  };
  for (const Case& k : cases) {
    Position p;
    p.sq[0] = Sq("b1");
    p.sq[1] = Sq("h8");
    p.sq[2] = k.white_pawns[0];
    p.sq[3] = k.white_pawns[1];
    p.sq[4] = k.black_pawn;
    std::uint64_t plain = tbtest::Index(c, 0, p);
    p.ep = k.ep;
    std::uint64_t with_ep = tbtest::Index(c, 0, p);
    if (k.valid) {
      EXPECT_GE(with_ep, NormalIndexRange(c.row, 0)) << k.what;
    } else {
      EXPECT_EQ(with_ep, plain) << k.what;
    }
  }
}

// With the side to move's king on the diagonal and the other king above it the position is
// transposed; with both kings on the diagonal nothing is, whatever the other men.
TEST(TablebaseIndexProperties, DiagonalKings) {
  tbtest::EnsureTables();
  using tbtest::Sq;
  ClassMen c = tbtest::MenOfRow(tbtest::RowOf("kqk"));  // men: K, k, Q
  Position a, b;
  // kqk, black to move: kings a1 and c3 on the diagonal; the queen's mirror images differ.
  a.sq[0] = Sq("c3"), a.sq[1] = Sq("a1"), a.sq[2] = Sq("h2");
  b = a, b.sq[2] = Sq("b8");
  EXPECT_NE(tbtest::Index(c, 1, a), tbtest::Index(c, 1, b));
  // Kings a1 and a3: a3 lies above the diagonal, so the position is read transposed.
  a.sq[0] = Sq("a3"), a.sq[1] = Sq("a1"), a.sq[2] = Sq("h8");
  b.sq[0] = Sq("c1"), b.sq[1] = Sq("a1"), b.sq[2] = Sq("h8");
  EXPECT_EQ(tbtest::Index(c, 1, a), tbtest::Index(c, 1, b));
  a.sq[2] = Sq("g7"), b.sq[2] = Sq("g7");
  EXPECT_EQ(tbtest::Index(c, 1, a), tbtest::Index(c, 1, b));
  a.sq[2] = Sq("h1"), b.sq[2] = Sq("a8");
  EXPECT_EQ(tbtest::Index(c, 1, a), tbtest::Index(c, 1, b));
}

}  // namespace
