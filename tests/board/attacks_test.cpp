#include <gtest/gtest.h>

#include "board/board.h"
#include "support/board_support.h"

using namespace board;

TEST(Attacks, SquareAttackedInTheStartPosition) {
  search::SearchBlock* b = testsupport::SetFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_TRUE(IsSquareAttacked(b, F3, WHITE));
  EXPECT_FALSE(IsSquareAttacked(b, E4, WHITE));
  EXPECT_TRUE(IsSquareAttacked(b, F6, BLACK));
  EXPECT_FALSE(IsSquareAttacked(b, E5, BLACK));
  EXPECT_TRUE(IsSquareAttacked(b, D2, WHITE));  // defended by its own pieces counts as attacked
}

TEST(Attacks, StaticExchangeCases) {
  struct Case { const char* fen; int side, from, to, score; };
  const Case cases[] = {
      {"4k3/8/5n2/3p4/8/8/8/3QK3 w - -", WHITE, D1, D5, 100 - 900},   // queen takes a defended pawn
      {"3rk3/8/8/3n4/8/8/3R4/3RK3 w - -", WHITE, D2, D5, 300},          // x-ray rook joins behind
      {"4k3/8/8/3p4/8/8/8/3QK3 w - -", WHITE, D1, D5, 100},             // undefended pawn
      {"4k3/8/8/8/8/8/8/3QK3 w - -", WHITE, D1, D5, 0},                 // empty target
      {"4k3/8/5n2/8/8/8/8/3QK3 w - -", WHITE, D1, D5, -900},            // to a square the knight covers
      {"4k3/8/8/3p4/4K3/8/8/8 w - -", WHITE, E4, D5, 100},              // king takes an undefended pawn
      {"4k3/2p5/3p4/4K3/8/8/8/8 w - -", WHITE, E5, D6, -39900},         // king takes a defended pawn
      {"1k1r4/1pp4p/p7/4p3/8/P5P1/1PP4P/2K1R3 w - -", WHITE, E1, E5, 100},
      {"1k1r3q/1ppn3p/p4b2/4p3/8/P2N2P1/1PP1R1BP/2K1Q3 w - -", WHITE, D3, E5, -200},
      // The piece behind the capturer joins along every kind of line and in both directions.
      {"6k1/8/8/8/RR2n2r/8/8/6K1 w - -", WHITE, B4, E4, 300},     // rank, towards the a-file
      {"1k6/8/8/8/r2n2RR/8/8/1K6 w - -", WHITE, G4, D4, 300},     // rank, towards the h-file
      {"4q3/4r3/8/k7/4N3/8/8/4R2K b - -", BLACK, E7, E4, 300},     // file, downwards
      {"1k5b/8/8/4n3/8/8/1B6/Q6K w - -", WHITE, B2, E5, 300},      // a1-h8 diagonal, queen behind
      {"7q/K5b1/8/8/3N4/8/8/B6k b - -", BLACK, G7, D4, 300},       // a1-h8 diagonal, downwards
      {"b5k1/8/8/3n4/8/8/6B1/K6Q w - -", WHITE, G2, D5, 300},      // a8-h1 diagonal, upwards
      {"q7/1b6/8/8/4N3/8/8/k5KB b - -", BLACK, B7, E4, 300},       // a8-h1 diagonal, downwards
      // Only the nearest piece behind the capturer can join; a knight further along the line cannot.
      {"3r2k1/8/3n4/8/3R4/3R4/8/3N2K1 w - -", WHITE, D4, D6, 300},
      {"3n2k1/8/3r4/3r4/8/3N4/8/3R2K1 b - -", BLACK, D5, D3, 300},
      // A slider of the other kind behind the capturer does not join.
      {"3r2k1/8/8/3n4/8/8/3R4/3B2K1 w - -", WHITE, D2, D5, -200},  // bishop behind a rook on a file
      {"1k5b/8/8/4n3/8/8/1B6/R6K w - -", WHITE, B2, E5, 0},        // rook behind a bishop on a diagonal
  };
  for (const Case& c : cases) {
    search::SearchBlock* b = testsupport::SetFen(c.fen);
    EXPECT_EQ(StaticExchangeScore(c.side, b, c.from, c.to), c.score) << c.fen;
  }
}

TEST(Attacks, PlausibilityOfStoredMoves) {
  search::SearchBlock* b = testsupport::SetFen("r3k2r/8/8/8/4P3/8/8/R3K1NR w KQkq -");
  struct Case { Move move; int expected; };
  const Case cases[] = {
      {MakeMove(A1, B3, ROOK), 0},                 // no common line
      {MakeMove(A1, A8, ROOK, ROOK), 1},
      {MakeMove(A1, A8, ROOK, 0), 0},              // wrong captured piece
      {MakeMove(H1, H3, ROOK), 1},                 // along an open file
      {MakeMove(E4, E2, PAWN), 1},                 // two ranks backwards passes: direction untested
      {MakeMove(E4, E3, PAWN), 0},                 // one rank must go forward
      {MakeMove(E4, E5, PAWN), 1},
      {MakeMove(E4, D5, PAWN, PAWN), 0},           // no en-passant square, nothing to capture
      {MakeMove(E1, G1, KING), 0},                 // g1 knight blocks castling
      {MakeMove(E1, C1, KING), 1},
      {MakeMove(G1, F3, KNIGHT), 1},
      {MakeMove(G1, F3, BISHOP), 0},               // piece on the square differs
      {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMovePlausible(c.move, b, WHITE, 0), c.expected) << std::hex << c.move;
  b = testsupport::SetFen("4k3/8/8/8/8/8/8/R2nK3 w - -");
  EXPECT_EQ(IsMovePlausible(MakeMove(A1, D1, ROOK, KNIGHT), b, WHITE, 0), 1);
  b = testsupport::SetFen("4k3/8/8/8/8/8/1P6/B3K3 w - -");
  EXPECT_EQ(IsMovePlausible(MakeMove(A1, C3, BISHOP), b, WHITE, 0), 0);  // path blocked by b2
}

TEST(Attacks, LegalityOfSingleMoves) {
  search::SearchBlock* b = testsupport::SetFen("r3k2r/8/8/8/8/5r2/8/R3K2R w KQkq -");
  EXPECT_EQ(IsMoveLegal(b, 0, WHITE, WHITE_CASTLE_SHORT), 0);  // through the attacked f1
  EXPECT_EQ(IsMoveLegal(b, 0, WHITE, WHITE_CASTLE_LONG), 1);
  EXPECT_EQ(IsMoveLegal(b, 0, WHITE, MakeMove(E1, F2, KING)), 0);
  EXPECT_EQ(IsMoveLegal(b, 0, WHITE, MakeMove(E1, D2, KING)), 1);
  EXPECT_EQ(IsMoveLegal(b, 0, WHITE, 0), 0);
}
