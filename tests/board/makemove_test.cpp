/*
 * Checks that applying, retracting and playing moves keeps the board, bitboards, counters, hash
 * key and per-ply state in step. A move applied at ply n starts from ply_state[n] and leaves its
 * castling, en passant and fifty-move state in ply_state[n + 1], while PlayGameMove leaves the
 * result in ply_state[0], ready for the next game move. Retracting takes the same move, ply and
 * side as applying, last move first. Expected keys are built by XOR from the key before the move,
 * so a missing or extra term shows at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "board/board.h"
#include "support/board_support.h"

using namespace board;

namespace {

// Searches the legal moves at ply 0, so the returned move already carries its moving and captured
// piece. A promotion is found only when its piece is named: with promote left at 0, a7 to b8
// matches nothing.
Move Find(search::SearchBlock* b, int side, int from, int to, int promote = 0) {
  Move list[256];
  int n = testsupport::LegalMoves(b, 0, side, list);
  for (int i = 0; i < n; ++i)
    if (From(list[i]) == from && To(list[i]) == to && Promote(list[i]) == promote) return list[i];
  // A non-fatal failure is used because a fatal assertion cannot return from a function with a
  // value; the caller goes on with move 0.
  ADD_FAILURE() << "no move " << from << "-" << to;
  return 0;
}

}  // namespace

// An en passant square enters the state and the key only if an enemy pawn could use it. Otherwise
// the position after e2-e4 would hash differently from the same position reached by single steps.
// The exact key equality also shows that hash_key has no term for the side to move.
TEST(MakeMove, DoubleStepSetsEnPassantOnlyWithACapturerBeside) {
  search::SearchBlock* b = testsupport::SetFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  std::uint64_t before = b->position.hash_key;
  Move e4 = Find(b, WHITE, E2, E4);
  ApplyMove(e4, b, 0, WHITE);
  EXPECT_EQ(b->ply_state[1].ep_square, 0);
  EXPECT_EQ(b->position.hash_key, before ^ white_pawn_keys[E2] ^ white_pawn_keys[E4]);
  RetractMove(e4, b, 0, WHITE);

  // Here a black pawn on d4 stands beside e4, so ep_square becomes E3 and the key gains
  // ep_keys[E3].
  b = testsupport::SetFen("rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq -");
  before = b->position.hash_key;
  e4 = Find(b, WHITE, E2, E4);
  ApplyMove(e4, b, 0, WHITE);
  EXPECT_EQ(b->ply_state[1].ep_square, E3);
  EXPECT_EQ(b->position.hash_key, before ^ white_pawn_keys[E2] ^ white_pawn_keys[E4] ^ ep_keys[E3]);
  RetractMove(e4, b, 0, WHITE);
}

TEST(MakeMove, CastlingMovesTheRookAndDropsBothRights) {
  search::SearchBlock* b = testsupport::SetFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  std::uint64_t before = b->position.hash_key;
  // The move is applied at ply 3, which reads ply_state[3]; SetFen's state is in entry 0 and has
  // to be copied there first.
  b->ply_state[3] = b->ply_state[0];
  ApplyMove(WHITE_CASTLE_SHORT, b, 3, WHITE);  // at ply 3 the byte becomes -3
  EXPECT_EQ(b->ply_state[4].castle_white, -3);
  EXPECT_EQ(b->position.board[F1], ROOK);
  EXPECT_EQ(b->position.board[H1], EMPTY);
  EXPECT_EQ(b->position.board[G1], KING);
  EXPECT_EQ(b->position.hash_key, before ^ white_king_keys[E1] ^ white_king_keys[G1] ^ white_rook_keys[H1] ^
                                      white_rook_keys[F1] ^ white_castle_keys[0] ^ white_castle_keys[1]);
  RetractMove(WHITE_CASTLE_SHORT, b, 3, WHITE);

  b = testsupport::SetFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  PlayGameMove(b, WHITE_CASTLE_LONG, WHITE);
  EXPECT_EQ(b->ply_state[0].castle_white, 0);  // the game position never keeps a negative byte
  EXPECT_EQ(b->position.board[D1], ROOK);
  EXPECT_EQ(b->position.board[C1], KING);
  EXPECT_EQ(CountPositionInconsistencies(b, 1), 0);
}

TEST(MakeMove, CapturingAHomeRookDropsItsRight) {
  search::SearchBlock* b = testsupport::SetFen("r3k2r/8/8/8/8/8/8/4K2R w Kkq -");
  std::uint64_t before = b->position.hash_key;
  Move rxh8 = Find(b, WHITE, H1, H8);
  ApplyMove(rxh8, b, 0, WHITE);
  // Black held both rights; losing the rook on h8 removes the short one and leaves 2, the long
  // one. White's only right goes as well because its own rook left h1, so both castle_keys[0]
  // terms appear in the key.
  EXPECT_EQ(b->ply_state[1].castle_black, 2);
  EXPECT_EQ(b->ply_state[1].castle_white, 0);
  EXPECT_EQ(b->position.hash_key, before ^ white_rook_keys[H1] ^ white_rook_keys[H8] ^ black_rook_keys[H8] ^
                                      black_castle_keys[0] ^ white_castle_keys[0]);
  EXPECT_EQ(b->position.black_majors, 1);
  EXPECT_EQ(b->position.black_pieces, 5);
  RetractMove(rxh8, b, 0, WHITE);
}

TEST(MakeMove, PromotionCaptureKeepsSliderMasks) {
  search::SearchBlock* b = testsupport::SetFen("1r2k3/P7/8/8/8/8/8/4K3 w - -");
  Move axb8q = Find(b, WHITE, A7, B8, QUEEN);
  ApplyMove(axb8q, b, 0, WHITE);
  // The captured rook and the new queen share b8. Clearing the rook's bit after setting the
  // queen's would leave the combined slider masks without the queen.
  EXPECT_TRUE(b->position.rooks_queens & square_bit[B8]);
  EXPECT_TRUE(b->position.bishops_queens & square_bit[B8]);
  EXPECT_EQ(b->position.w_queen, square_bit[B8]);
  EXPECT_EQ(b->position.b_rook, 0u);
  EXPECT_EQ(b->position.white_pawns, 0);
  // From 100 - 500 = -400, the capture adds 500, the pawn leaves with 100 and the queen brings
  // 900, which gives 900.
  EXPECT_EQ(b->position.material_evaluation, 900);
  RetractMove(axb8q, b, 0, WHITE);
  EXPECT_EQ(b->position.material_evaluation, 100 - 500);
}

TEST(MakeMove, EnPassantRemovesThePawnBehind) {
  search::SearchBlock* b = testsupport::SetFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  const BoardState before = b->position;
  Move exd6 = Find(b, WHITE, E5, D6);
  EXPECT_EQ(Captured(exd6), PAWN);
  ApplyMove(exd6, b, 0, WHITE);
  EXPECT_EQ(b->position.TotalPieces, before.TotalPieces - 1);
  // The captured pawn is on d5, not on the target square d6, so d5 must be cleared in the board
  // array and in the three rotated occupancy maps.
  EXPECT_EQ(b->position.board[D5], EMPTY);
  EXPECT_EQ(b->position.board[D6], PAWN);
  EXPECT_FALSE(b->position.occupied_rot_l90 & square_bit_rl90[D5]);
  EXPECT_FALSE(b->position.occupied_rot_l45 & square_bit_rl45[D5]);
  EXPECT_FALSE(b->position.occupied_rot_r45 & square_bit_rr45[D5]);
  EXPECT_TRUE(b->position.occupied_rot_l90 & square_bit_rl90[D6]);
  EXPECT_EQ(b->ply_state[1].fifty_count, 0);
  RetractMove(exd6, b, 0, WHITE);
  EXPECT_TRUE(testsupport::SamePosition(before, b->position));
}

TEST(MakeMove, GameMovesKeepTheRepetitionList) {
  search::SearchBlock* b = testsupport::SetFen("4k3/8/8/8/8/8/4P3/4K3 w - -");
  EXPECT_EQ(b->repetition_count, 0);
  PlayGameMove(b, Find(b, WHITE, E1, D1), WHITE);
  PlayGameMove(b, Find(b, BLACK, E8, D8), BLACK);
  EXPECT_EQ(b->repetition_count, 2);
  PlayGameMove(b, Find(b, WHITE, E2, E4), WHITE);
  EXPECT_EQ(b->repetition_count, 0);  // a pawn move: earlier positions can never recur
  EXPECT_EQ(b->repetition_keys[0], b->position.hash_key);
}

TEST(MakeMove, LongGamesNeitherOverflowTheRepetitionListNorTheFiftyCounter) {
  search::SearchBlock* b = testsupport::SetFen("4k3/8/8/8/8/8/8/R3K3 w - -");
  const int rook_squares[2] = {A1, A2};
  const int king_squares[2] = {E8, D8};
  for (int i = 0; i < 600; ++i) {
    int w = i & 1;
    PlayGameMove(b, Find(b, WHITE, rook_squares[w], rook_squares[w ^ 1]), WHITE);
    PlayGameMove(b, Find(b, BLACK, king_squares[w], king_squares[w ^ 1]), BLACK);
    ASSERT_LT(b->repetition_count, search::REPETITION_GAME_LIMIT);
    ASSERT_EQ(b->repetition_keys[b->repetition_count], b->position.hash_key);
  }
  // The 600 rounds play 1200 moves without a capture or pawn move, far more than the counter can
  // hold.
  EXPECT_EQ(b->ply_state[0].fifty_count, 255);  // saturated, never wrapped back below 100
  // Rook and king each go out and back, so the position recurs after four single moves.
  EXPECT_EQ(b->repetition_keys[b->repetition_count - 4], b->position.hash_key);
}

TEST(MakeMove, RandomWalksRestoreThePositionExactly) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
  };
  std::mt19937 rng(7);
  for (const char* fen : fens) {
    for (int walk = 0; walk < 40; ++walk) {
      search::SearchBlock* b = testsupport::SetFen(fen);
      BoardState saved[40];
      Move made[40];
      int side = wtm, ply = 0;
      for (; ply < 40; ++ply) {
        Move list[256];
        int n = testsupport::LegalMoves(b, ply, side, list);
        if (!n) break;
        // The snapshot is taken before the move, so saved[ply] is what retracting made[ply] has to
        // restore.
        saved[ply] = b->position;
        made[ply] = list[rng() % n];
        ApplyMove(made[ply], b, ply, side);
        side ^= 1;
      }
      // After the loop ply equals the number of moves made, also when a walk ended early for lack
      // of legal moves, and side is the one to move next. It is therefore flipped before each
      // retraction.
      while (ply-- > 0) {
        side ^= 1;
        RetractMove(made[ply], b, ply, side);
        ASSERT_TRUE(testsupport::SamePosition(saved[ply], b->position)) << fen << " ply " << ply;
      }
    }
  }
}
