// The square tables and start-up tables that every stored table's entry order depends on.
#include <gtest/gtest.h>

#include <vector>

#include "tablebase/index/index.h"
#include "tests/tablebase/tb_test_support.h"

namespace {

using namespace tablebase;
using tbtest::Sq;

// Pins the numbering behind stored table entries to fixed values: first the king-pair and square
// tables, which are read without a build step, then the start-up tables, which need EnsureTables
// first. The numbers build on each other: a king pair gets a number, each piece kind gets a
// numbering of the squares left to it, and the offsets add up placements over the king pairs. The
// last test frees and rebuilds the shared global tables, so it has to leave them built.
TEST(TablebaseIndexTables, KingPairNumbers) {
  int pawnless = 0, pawns = 0;
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < 64; ++c) {
      pawnless += king_pair_pawnless[r][c] != NO_PAIR;
      pawns += king_pair_pawns[r][c] != NO_PAIR;
    }
  }
  // Pairs are counted by the row king's square. With pawns it stays on files a to d: 2 corners
  // with 60 partners, 12 edge squares with 58 and 18 inner squares with 55 make 1806. Without
  // pawns it stays in the a1-d1-d4 triangle, and a row king on the diagonal keeps only partners on
  // or below it: 33 + 3*58 + 3*55 + 3*30 = 462.
  EXPECT_EQ(pawnless, 462);
  EXPECT_EQ(pawns, 1806);
  EXPECT_EQ(NO_PAIR, 4000);
  EXPECT_EQ(king_pair_pawnless[Sq("a1")][Sq("c1")], 0);
  EXPECT_EQ(king_pair_pawnless[Sq("a1")][Sq("d1")], 1);
  // The kings do not touch here; a3 is the diagonal mirror image of c1, which already has number
  // 0.
  EXPECT_EQ(king_pair_pawnless[Sq("a1")][Sq("a3")], NO_PAIR);
  EXPECT_EQ(king_pair_pawnless[Sq("d4")][Sq("h8")], 461);
  EXPECT_EQ(king_pair_pawnless[Sq("e1")][Sq("a8")], NO_PAIR);  // row king outside the triangle
  EXPECT_EQ(king_pair_pawnless[Sq("b1")][Sq("c2")], NO_PAIR);  // adjacent kings
  EXPECT_EQ(king_pair_pawns[Sq("a1")][Sq("c1")], 0);
  EXPECT_EQ(king_pair_pawns[Sq("d8")][Sq("h8")], 1805);
  EXPECT_EQ(king_pair_pawns[Sq("e4")][Sq("a1")], NO_PAIR);
  // From a1 only a1, b1, a2 and b2 are ruled out, so the 60 partners take numbers 0 to 59.
  EXPECT_EQ(king_pair_pawns[Sq("a1")][Sq("h8")], 59);
}

TEST(TablebaseIndexTables, SquareMasks) {
  EXPECT_EQ(fold_mask[Sq("d4")], 0);
  // The masks work by exclusive or: 7 turns the file and 56 the rank, so e1 (4) becomes d1 (3).
  EXPECT_EQ(fold_mask[Sq("e1")], 7);
  EXPECT_EQ(fold_mask[Sq("a5")], 56);
  EXPECT_EQ(fold_mask[Sq("h8")], 63);
  EXPECT_EQ(transpose_square[Sq("b3")], Sq("c2"));
  EXPECT_EQ(transpose_square[Sq("h1")], Sq("a8"));
  std::vector<int> triangle;
  for (int s = 0; s < 64; ++s) {
    if (in_fold_triangle[s]) triangle.push_back(s);
  }
  EXPECT_EQ(triangle, (std::vector<int>{Sq("a1"), Sq("b1"), Sq("c1"), Sq("d1"), Sq("b2"), Sq("c2"),
                                        Sq("d2"), Sq("c3"), Sq("d3"), Sq("d4")}));
  EXPECT_EQ(off_diagonal[Sq("c3")], 0);
  EXPECT_EQ(off_diagonal[Sq("c4")], 1);
  EXPECT_EQ(on_or_below_diagonal[Sq("h1")], 1);
  EXPECT_EQ(on_or_below_diagonal[Sq("a2")], 0);
  EXPECT_EQ(file_fold_mask[Sq("d8")], 0);
  EXPECT_EQ(file_fold_mask[Sq("e1")], 7);
  EXPECT_EQ(colour_mirror_mask[0], 0);
  EXPECT_EQ(colour_mirror_mask[1], 56);
}

TEST(TablebaseIndexTables, EnumerationCounts) {
  tbtest::EnsureTables();
  struct Case {
    int kind;
    const char* king;
    int count;
  } cases[] = {
      {KIND_QUEEN, "a1", 60},  {KIND_QUEEN, "a2", 58},  {KIND_QUEEN, "b2", 55},
      {KIND_QUEEN, "d4", 55},  {KIND_ROOK, "a1", 61},   {KIND_ROOK, "d4", 59},
      {KIND_BISHOP, "a1", 62}, {KIND_BISHOP, "e5", 59}, {KIND_KNIGHT, "a1", 61},
      {KIND_KNIGHT, "d4", 55}, {KIND_PAWN, "a1", 48},   {KIND_PAWN, "a8", 47},
      {KIND_PAWN, "d5", 45},   {KIND_OTHER_PAWN, "c1", 48}, {KIND_OTHER_PAWN, "h8", 48},
      {KIND_OTHER_PAWN, "e4", 47},
  };
  // A count is 64, or 48 for pawns, less the king's square and the squares from which the piece
  // would attack it. A king on d5 costs KIND_PAWN d5, c4 and e4, leaving 45; KIND_OTHER_PAWN loses
  // only the king's own square.
  for (const Case& c : cases) {
    EXPECT_EQ(enum_counts[c.kind][Sq(c.king)], c.count) << "kind " << c.kind << " king " << c.king;
  }
  // The knight's table with the king on a1 leaves out exactly a1, c2 and b3.
  for (int s = 0; s < 64; ++s) {
    bool excluded = s == Sq("a1") || s == Sq("c2") || s == Sq("b3");
    EXPECT_EQ(enum_squares[KIND_KNIGHT][Sq("a1")][s] == 255, excluded) << s;
  }
  EXPECT_EQ(enum_squares[KIND_QUEEN][Sq("a1")][Sq("c1")], 0);
  // Numbers follow square order and skip the gaps: c1 to h1 take 0 to 5, c2 to h2 take 6 to 11, so
  // a3 is 12.
  EXPECT_EQ(enum_squares[KIND_QUEEN][Sq("a1")][Sq("a3")], 12);
  EXPECT_EQ(enum_squares[KIND_QUEEN][Sq("a1")][Sq("h8")], 59);
  EXPECT_EQ(enum_squares[KIND_OTHER_PAWN][Sq("a1")][Sq("a2")], 0);
  EXPECT_EQ(enum_squares[KIND_OTHER_PAWN][Sq("a1")][Sq("h7")], 47);
  EXPECT_EQ(enum_squares[KIND_PAWN][Sq("a1")][Sq("h8")], 255);  // outside the pawn squares
  EXPECT_EQ(enum_squares[KIND_PAWN][Sq("d5")][Sq("c4")], 255);  // the pawn would attack the king
}

TEST(TablebaseIndexTables, OffsetTotals) {
  tbtest::EnsureTables();
  EXPECT_EQ(pawn_totals1[KIND_OTHER_PAWN], 84012u);
  EXPECT_EQ(pawn_totals1[KIND_PAWN], 81664u);
  EXPECT_EQ(pawn_totals1[KIND_KNIGHT], 102748u);
  EXPECT_EQ(pawn_totals1[KIND_BISHOP], 106500u);
  EXPECT_EQ(pawn_totals1[KIND_ROOK], 105684u);
  // Each pair adds the queen's count less one for the other king's square: 2*60*60 + 12*58*58 +
  // 18*55*55 = 102018, less 1806 pairs, is 100212.
  EXPECT_EQ(pawn_totals1[KIND_QUEEN], 100212u);
  EXPECT_EQ(pawnless_totals1[KIND_KNIGHT], 26282u);
  EXPECT_EQ(pawnless_totals1[KIND_BISHOP], 27243u);
  EXPECT_EQ(pawnless_totals1[KIND_ROOK], 27036u);
  EXPECT_EQ(pawnless_totals1[KIND_QUEEN], 25635u);
  EXPECT_EQ(pawn_totals2[KIND_PAWN][KIND_PAWN], 1806671u);
  EXPECT_EQ(pawn_totals2[KIND_KNIGHT][KIND_PAWN], 4648581u);
  EXPECT_EQ(pawnless_totals2[KIND_BISHOP][KIND_KNIGHT], 1550621u);
  // Like pieces are interchangeable, so n squares give n(n-1)/2 placements: 33*1711 + 174*1596 +
  // 255*1431 = 699072. Different kinds are multiplied instead, without taking out placements that
  // share a square.
  EXPECT_EQ(pawnless_totals2[KIND_QUEEN][KIND_QUEEN], 699072u);
  EXPECT_EQ(pawn_totals3[KIND_ROOK][KIND_BISHOP][KIND_KNIGHT], 354930000u);
  EXPECT_EQ(pawnless_totals3[KIND_QUEEN][KIND_QUEEN][KIND_QUEEN], 12489057u);
  // RBN is the largest of all the tables.
  std::uint32_t largest = 0;
  for (int i = 0; i < INDEX_KINDS; ++i)
    for (int k = 0; k < INDEX_KINDS; ++k)
      for (int l = 0; l < INDEX_KINDS; ++l)
        if (pawn_totals3[i][k][l] > largest) largest = pawn_totals3[i][k][l];
  EXPECT_EQ(largest, 354930000u);
}

// Every pair-offset table that exists starts at 0, rises with the pair number and ends below its
// total; the tables that the scheme never uses do not exist.
TEST(TablebaseIndexTables, OffsetTablesShape) {
  tbtest::EnsureTables();
  int pawn_tables = 0, pawnless_tables = 0;
  // An ASSERT here leaves only the lambda, so the remaining tables are still checked. Equal
  // neighbours are allowed because a pair may add no entries, but the last pair must add at least
  // one.
  auto check = [](const std::uint32_t* t, int pairs, std::uint32_t total) {
    ASSERT_EQ(t[0], 0u);
    for (int p = 1; p < pairs; ++p) ASSERT_LE(t[p - 1], t[p]) << p;
    ASSERT_LT(t[pairs - 1], total);
  };
  for (int i = 0; i < INDEX_KINDS; ++i) {
    // The comma keeps the count and the check under the same null test.
    if (pawn_offsets1[i]) ++pawn_tables, check(pawn_offsets1[i], PAWN_PAIRS, pawn_totals1[i]);
    if (pawnless_offsets1[i]) ++pawnless_tables, check(pawnless_offsets1[i], PAWNLESS_PAIRS, pawnless_totals1[i]);
    for (int k = 0; k < INDEX_KINDS; ++k) {
      if (pawn_offsets2[i][k]) ++pawn_tables, check(pawn_offsets2[i][k], PAWN_PAIRS, pawn_totals2[i][k]);
      if (pawnless_offsets2[i][k])
        ++pawnless_tables, check(pawnless_offsets2[i][k], PAWNLESS_PAIRS, pawnless_totals2[i][k]);
      for (int l = 0; l < INDEX_KINDS; ++l) {
        if (pawn_offsets3[i][k][l])
          ++pawn_tables, check(pawn_offsets3[i][k][l], PAWN_PAIRS, pawn_totals3[i][k][l]);
        if (pawnless_offsets3[i][k][l])
          ++pawnless_tables, check(pawnless_offsets3[i][k][l], PAWNLESS_PAIRS, pawnless_totals3[i][k][l]);
      }
    }
  }
  // Order does not matter and kinds may repeat: four piece kinds give 4 + 10 + 20 = 34 tables.
  // With KIND_PAWN as a fifth there are 5 + 15 + 35 = 55, and KIND_OTHER_PAWN, combined only with
  // itself, adds 3.
  EXPECT_EQ(pawn_tables, 58);
  EXPECT_EQ(pawnless_tables, 34);
  EXPECT_EQ(pawn_offsets2[KIND_PAWN][KIND_OTHER_PAWN], nullptr);
  EXPECT_EQ(pawnless_offsets1[KIND_PAWN], nullptr);
  EXPECT_NE(pawn_offsets3[KIND_OTHER_PAWN][KIND_OTHER_PAWN][KIND_OTHER_PAWN], nullptr);
}

// A second build keeps the tables; freeing and building again gives the same contents.
TEST(TablebaseIndexTables, RebuildKeepsTables) {
  tbtest::EnsureTables();
  ASSERT_EQ(index_tables_built, 1);
  std::uint8_t (*enum_before)[64] = enum_squares[KIND_ROOK];
  std::uint32_t* offsets_before = pawn_offsets3[KIND_ROOK][KIND_BISHOP][KIND_KNIGHT];
  // Building while built must keep the same addresses, or pointers taken earlier would go stale.
  BuildIndexTables();
  EXPECT_EQ(enum_squares[KIND_ROOK], enum_before);
  EXPECT_EQ(pawn_offsets3[KIND_ROOK][KIND_BISHOP][KIND_KNIGHT], offsets_before);

  // The contents are copied before the free, since the saved pointers are invalid afterwards; 4096
  // is 64 king squares times 64 piece squares.
  std::vector<std::uint8_t> enum_copy(&enum_squares[KIND_PAWN][0][0], &enum_squares[KIND_PAWN][0][0] + 4096);
  std::vector<std::uint32_t> offsets_copy(offsets_before, offsets_before + PAWN_PAIRS);
  std::vector<std::uint32_t> pawnless_copy(pawnless_offsets2[KIND_QUEEN][KIND_ROOK],
                                           pawnless_offsets2[KIND_QUEEN][KIND_ROOK] + PAWNLESS_PAIRS);
  FreeIndexTables();
  EXPECT_EQ(index_tables_built, 0);
  EXPECT_EQ(enum_squares[KIND_PAWN], nullptr);
  BuildIndexTables();
  // Contents are compared, not addresses, because a new allocation may land anywhere.
  EXPECT_EQ(std::vector<std::uint8_t>(&enum_squares[KIND_PAWN][0][0], &enum_squares[KIND_PAWN][0][0] + 4096),
            enum_copy);
  EXPECT_EQ(std::vector<std::uint32_t>(pawn_offsets3[KIND_ROOK][KIND_BISHOP][KIND_KNIGHT],
                                       pawn_offsets3[KIND_ROOK][KIND_BISHOP][KIND_KNIGHT] + PAWN_PAIRS),
            offsets_copy);
  EXPECT_EQ(std::vector<std::uint32_t>(pawnless_offsets2[KIND_QUEEN][KIND_ROOK],
                                       pawnless_offsets2[KIND_QUEEN][KIND_ROOK] + PAWNLESS_PAIRS),
            pawnless_copy);
  // Totals must start afresh too; adding to the old sum would double this value.
  EXPECT_EQ(pawn_totals3[KIND_ROOK][KIND_BISHOP][KIND_KNIGHT], 354930000u);
}

}  // namespace
