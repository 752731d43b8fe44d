/*
 * Compares the lookup tables of the board code with values written out by hand and, for sliding
 * pieces, with attacks found by stepping over the board. Squares turns a list of squares into the
 * expected bitboard, and WithOccupancy builds the normal and rotated occupancies for the attack
 * lookups. Each test calls GameBlock before it reads a table, and that order should be kept.
 */
#include <gtest/gtest.h>

#include <random>

#include "board/board.h"
#include "support/board_support.h"

using namespace board;

namespace {

Bitboard Squares(std::initializer_list<int> squares) {
  Bitboard b = 0;
  for (int s : squares) b |= square_bit[s];
  return b;
}

// Attacks of a slider found by walking the board, for checking the rotated tables.
Bitboard WalkAttacks(Bitboard occupied, int sq, std::initializer_list<std::pair<int, int>> steps) {
  Bitboard result = 0;
  // Each step is a pair of file and rank changes. The first occupied square still counts as
  // attacked and ends the ray; whether sq itself is occupied makes no difference.
  for (auto [df, dr] : steps) {
    for (int f = FileOf(sq) + df, r = RankOf(sq) + dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr) {
      result |= square_bit[MakeSquare(f, r)];
      if (occupied & square_bit[MakeSquare(f, r)]) break;
    }
  }
  return result;
}

// All pieces go into white_occupied and the black side stays empty. The rotated boards are filled
// from the same squares, because all four must describe one occupancy.
BoardState WithOccupancy(Bitboard occupied) {
  BoardState p{};
  p.white_occupied = occupied;
  for (int sq = 0; sq < 64; ++sq)
    if (occupied & square_bit[sq]) {
      p.occupied_rot_l90 |= square_bit_rl90[sq];
      p.occupied_rot_l45 |= square_bit_rl45[sq];
      p.occupied_rot_r45 |= square_bit_rr45[sq];
    }
  return p;
}

}  // namespace

// The first table's entries fit eight times the file plus seven minus the rank, both from zero, so
// B1 gives 8 + 7 - 0 = 15. The other two number the diagonals one after another from a corner: A1
// is 0, A2 and B1 are 1 and 2, and A3, B2 and C1 are 3 to 5. The first seven diagonals hold 28
// squares, so A8 gets 28.
TEST(StartupTables, RotatedIndicesFollowTheirOrders) {
  testsupport::GameBlock();
  struct Case { const int* table; int square, index; };
  const Case cases[] = {
      {rot_l90_index, A1, 7}, {rot_l90_index, A2, 6}, {rot_l90_index, A8, 0}, {rot_l90_index, B1, 15},
      {rot_l45_index, A1, 0}, {rot_l45_index, A2, 1}, {rot_l45_index, B1, 2}, {rot_l45_index, A3, 3},
      {rot_l45_index, B2, 4}, {rot_l45_index, C1, 5}, {rot_l45_index, A8, 28}, {rot_l45_index, H1, 35},
      {rot_l45_index, H8, 63}, {rot_r45_index, H1, 0}, {rot_r45_index, G1, 1}, {rot_r45_index, H2, 2},
      {rot_r45_index, F1, 3}, {rot_r45_index, A1, 28}, {rot_r45_index, H8, 35}, {rot_r45_index, A8, 63},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table[c.square], c.index) << "square " << c.square;
  EXPECT_EQ(square_bit[A1], 0x8000000000000000ULL);
  EXPECT_EQ(square_bit[H8], 1ULL);
  EXPECT_EQ(square_bit[64], 0u);
  EXPECT_EQ(square_clear[64], 0u);
  EXPECT_EQ(rl45_shift[A1], 64);
  EXPECT_EQ(rr45_shift[H1], 64);
}

TEST(StartupTables, SlidingAttacksMatchABoardWalkForRandomOccupancies) {
  testsupport::GameBlock();
  std::mt19937_64 rng(12345);
  for (int trial = 0; trial < 3000; ++trial) {
    // ANDing two random words leaves each square occupied with a chance of one in four, about 16
    // pieces, so both open and blocked lines occur. The fixed seed repeats the same boards on each
    // run.
    Bitboard occupied = rng() & rng();
    BoardState p = WithOccupancy(occupied);
    for (int sq = 0; sq < 64; ++sq) {
      ASSERT_EQ(AttacksRank(p, sq), WalkAttacks(occupied, sq, {{1, 0}, {-1, 0}})) << sq;
      ASSERT_EQ(AttacksFile(p, sq), WalkAttacks(occupied, sq, {{0, 1}, {0, -1}})) << sq;
      ASSERT_EQ(AttacksRl45(p, sq), WalkAttacks(occupied, sq, {{1, -1}, {-1, 1}})) << sq;
      ASSERT_EQ(AttacksRr45(p, sq), WalkAttacks(occupied, sq, {{1, 1}, {-1, -1}})) << sq;
    }
  }
}

TEST(StartupTables, LineEntriesAndMobility) {
  testsupport::GameBlock();
  BoardState p = WithOccupancy(Squares({D1}));
  EXPECT_EQ(AttacksRank(p, D1), Squares({A1, B1, C1, E1, F1, G1, H1}));
  p = WithOccupancy(Squares({B1, D1, F1}));
  EXPECT_EQ(AttacksRank(p, D1), Squares({B1, C1, E1, F1}));
  // A1 in one direction and H1 in the other are diagonals of a single square, so no occupancy
  // gives them an attack.
  for (int state = 0; state < 64; ++state) {
    EXPECT_EQ(attacks_on_rl45[A1][state], 0u);
    EXPECT_EQ(attacks_on_rr45[H1][state], 0u);
    EXPECT_EQ(mobility_on_rl45[A1][state], -3);
    EXPECT_EQ(mobility_on_rr45[H1][state], -3);
  }
  EXPECT_EQ(mobility_on_file[A1][0], 7);
}

TEST(StartupTables, BetweenAndDirection) {
  testsupport::GameBlock();
  // All ones means that two squares share no line or are the same, which keeps that case apart
  // from neighbours on a line, whose entry is empty.
  EXPECT_EQ(squares_between[A1][H8], Squares({B2, C3, D4, E5, F6, G7}));
  EXPECT_EQ(squares_between[A1][B3], ~0ULL);
  EXPECT_EQ(squares_between[E4][E4], ~0ULL);
  EXPECT_EQ(squares_between[A1][B2], 0u);
  EXPECT_EQ(squares_between[H1][A1], Squares({B1, C1, D1, E1, F1, G1}));
  EXPECT_EQ(direction_between[A1][H8], 9);
  EXPECT_EQ(direction_between[H8][A1], -9);
  EXPECT_EQ(direction_between[E4][E4], 0);
  EXPECT_EQ(direction_between[H1][A8], 7);
  EXPECT_EQ(direction_between[A1][B3], 0);
  EXPECT_EQ(direction_between[H1][A2], 0);  // no wrap around the board's edge
  EXPECT_EQ(ray_plus1[H1], 0u);
  EXPECT_EQ(ray_plus8[E7], Squares({E8}));
}

TEST(StartupTables, StepMasks) {
  testsupport::GameBlock();
  EXPECT_EQ(white_pawn_attack_mask[A2], Squares({B3}));
  EXPECT_EQ(white_pawn_attack_mask[E4], Squares({D5, F5}));
  EXPECT_EQ(white_pawn_attack_mask[E8], 0u);
  EXPECT_EQ(black_pawn_attack_mask[H7], Squares({G6}));
  EXPECT_EQ(black_pawn_attack_mask[D1], 0u);
  EXPECT_EQ(knight_attack_mask[A1], Squares({B3, C2}));
  EXPECT_EQ(knight_attack_mask[G7], Squares({E8, E6, F5, H5}));
  EXPECT_EQ(king_attack_mask[H8], Squares({G8, G7, H7}));
  EXPECT_EQ(PopCount(king_attack_mask[E4]), 8);
}

TEST(StartupTables, FixedMasks) {
  testsupport::GameBlock();
  EXPECT_EQ(rank1_mask, 0xFF00000000000000ULL);
  EXPECT_EQ(rank8_mask, 0xFFULL);
  EXPECT_EQ(edge_neighbours[H8], Squares({G8, H7}));
  EXPECT_EQ(edge_neighbours[A1], Squares({B1, A2}));
  EXPECT_EQ(edge_neighbours[D1], Squares({C1, E1}));
  EXPECT_EQ(edge_neighbours[D4], 0u);
  EXPECT_EQ(edge_opposition_squares[B1], Squares({B3}));
  EXPECT_EQ(edge_opposition_squares[A2], Squares({C2}));
  EXPECT_EQ(edge_opposition_squares[A1], Squares({A3, B3, C1, C2}));
  EXPECT_EQ(edge_opposition_squares[H1], Squares({H3, G3, F1, F2}));
  EXPECT_EQ(edge_opposition_squares[A8], Squares({A6, B6, C8, C7}));
  EXPECT_EQ(edge_opposition_squares[H8], Squares({H6, G6, F8, F7}));
  EXPECT_EQ(ep_neighbours[A4], Squares({B4}));
  EXPECT_EQ(ep_neighbours[E5], Squares({D5, F5}));
  EXPECT_EQ(ep_neighbours[E3], 0u);
  // Support comes from pawns beside the square or diagonally behind it; for A2 only B2 remains, as
  // a pawn cannot stand on B1.
  EXPECT_EQ(white_pawn_support_mask[E4], Squares({D4, F4, D3, F3}));
  EXPECT_EQ(white_pawn_support_mask[A2], Squares({B2}));
  EXPECT_EQ(black_pawn_support_mask[H5], Squares({G5, G6}));
  EXPECT_EQ(adjacent_files_north[E6], Squares({D7, D8, F7, F8}));
  EXPECT_EQ(adjacent_files_south[B2], Squares({A1, C1}));
  // The zone spans the square's own file and its neighbours on the ranks ahead, cut off at the
  // board's edge.
  EXPECT_EQ(white_passer_zone[G6], Squares({F7, G7, H7, F8, G8, H8}));
  EXPECT_EQ(black_passer_zone[A2], Squares({A1, B1}));
  EXPECT_EQ(PopCount(inner_squares_mask), 36);
  EXPECT_TRUE(dark_squares & square_bit[A1]);
  EXPECT_TRUE(light_squares & square_bit[B1]);
  EXPECT_EQ(light_squares | dark_squares, ~0ULL);
  EXPECT_EQ(mask_b2_to_g2, Squares({B2, C2, D2, E2, F2, G2}));
}

TEST(StartupTables, ByteTables) {
  testsupport::GameBlock();
  EXPECT_EQ(msb_index8[0x80], 0);  // file a
  EXPECT_EQ(msb_index8[0x01], 7);
  EXPECT_EQ(msb_index8[0], 8);
  EXPECT_EQ(lsb_index8[0x81], 7);
  EXPECT_EQ(lsb_index8[0], 8);
  EXPECT_EQ(bit_count8[0xF0], 4);
  EXPECT_EQ(adjacent_pair_file8[0x03], 7);  // pawns on g and h: the h-side pawn is on h
  EXPECT_EQ(adjacent_pair_file8[0xC0], 1);  // a and b
  EXPECT_EQ(adjacent_pair_file8[0xAA], 0);
  // Only empty files between two pawns count, not those at the edges: 0xA1 is a, c and h, with
  // gaps of one and four.
  EXPECT_EQ(largest_file_gap8[0x81], 6);
  EXPECT_EQ(largest_file_gap8[0x80], 0);
  EXPECT_EQ(largest_file_gap8[0xA1], 4);
  // The first index holds the passer's file and the second the other pawns: 0x10 is file d and
  // 0x40 is file b.
  EXPECT_EQ(passer_two_files_outside[0x80][0], 1);
  EXPECT_EQ(passer_two_files_outside[0x01][0], 0);
  // A passer on a with other pawns from file d onwards is two files outside; with a pawn on b it
  // is not.
  EXPECT_EQ(passer_two_files_outside[0x80][0x10], 1);
  EXPECT_EQ(passer_two_files_outside[0x80][0x40], 0);
}
