#include <gtest/gtest.h>

#include "board/board.h"
#include "support/board_support.h"

using namespace board;

// The keys are stored in opening books and learning files: the generator and the order in which the
// tables are filled must never change.
TEST(HashKeys, FirstKeysComeFromTheFirstDraws) {
  testsupport::GameBlock();
  EXPECT_EQ(white_pawn_keys[A1] & 0xFFFFFFFFu, 0x039B11BFu);  // first draw
  EXPECT_EQ(white_pawn_keys[A1] >> 32, 0x4890D6A4u);          // second draw
  EXPECT_EQ(black_pawn_keys[A1] & 0xFFFFFFFFu, 0x37539B8Au);  // third draw
  EXPECT_EQ(white_pawn_keys[A1], 0x4890D6A4039B11BFULL);
  EXPECT_EQ(black_pawn_keys[A1], 0xA7E3A10437539B8AULL);
  EXPECT_EQ(white_knight_keys[A1], 0xEB71AE0B8B263019ULL);
  EXPECT_EQ(ep_keys[0], 0u);
}

TEST(HashKeys, WholeKeyOrderIsPinned) {
  testsupport::GameBlock();
  // Folds every key in the order the tables are filled; a change of generator or order changes it.
  std::uint64_t fold = 0;
  auto mix = [&](std::uint64_t k) { fold = (fold ^ k) * 0x100000001B3ULL; };
  static const int kinds[6] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING};
  for (int sq = 0; sq < 64; ++sq)
    for (int kind : kinds) {
      mix(piece_keys[WHITE][kind][sq]);
      mix(piece_keys[BLACK][kind][sq]);
    }
  for (int i = 0; i < 2; ++i) {
    mix(white_castle_keys[i]);
    mix(black_castle_keys[i]);
  }
  for (int sq = 1; sq <= 64; ++sq) mix(ep_keys[sq]);
  mix(book_side_keys[0]);
  mix(book_side_keys[1]);
  EXPECT_EQ(fold, 0xe5c6a0c2d6f28902ULL) << std::hex << fold;
}
