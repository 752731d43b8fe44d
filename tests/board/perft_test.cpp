/*
 * Checks move generation, make and unmake by playing out small game trees. Perft has
 * CountPerftLeaves count the leaves below a position, and the tests compare the total with a fixed
 * figure. CheckedWalk makes the moves itself and tests the position around each one, so a failure
 * names the move. Both start at ply 1 with the state of ply 0 copied there, after SetFen has set
 * up the position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "board/board.h"
#include "support/board_support.h"

using namespace board;

namespace {

struct PerftCase {
  const char* fen;
  int depth;
  std::uint64_t leaves;
};

// The count comes back through the global perft_total, so it has to be zeroed first or one case
// would carry into the next.
std::uint64_t Perft(const char* fen, int depth) {
  search::SearchBlock* b = testsupport::SetFen(fen);
  b->ply_state[1] = b->ply_state[0];
  b->move_list_end[1] = b->move_buffer;
  perft_total = 0;
  CountPerftLeaves(b, 1, depth, wtm);
  return perft_total;
}

const char* const kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const char* const kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
const char* const kRookEnding = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -";
const char* const kPromotions = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -";
const char* const kDiscovered = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -";

// Walks the tree with every check that the release perft leaves out: after each make the whole
// position equals one derived from scratch, after each unmake it is byte-identical, and in check the
// evasion generator yields the legal moves.
void CheckedWalk(search::SearchBlock* walk, int ply, int depth, int side) {
  Move list[256];
  Move* end = GenerateCaptureMoves(walk, ply, side, list);
  end = GenerateQuietMoves(end, walk, ply, side);
  std::vector<Move> legal;
  const BoardState before = walk->position;
  for (Move* m = list; m < end; ++m) {
    ApplyMove(*m, walk, ply, side);
    // The game block is scratch space here: it takes only the squares and ply state from the walk
    // and derives the rest again. The walk must therefore run on a block of its own.
    search::SearchBlock* game = testsupport::GameBlock();
    std::copy(std::begin(walk->position.board), std::end(walk->position.board), game->position.board);
    PlyState state = walk->ply_state[ply + 1];
    if (state.castle_white < 0) state.castle_white = 0;
    if (state.castle_black < 0) state.castle_black = 0;
    game->ply_state[0] = state;
    DeriveBitboardsFromBoard(game->ply_state[0]);
    ASSERT_TRUE(testsupport::SamePosition(game->position, walk->position)) << "after move " << std::hex << *m;
    ASSERT_EQ(CountPositionInconsistencies(game, 1), 0);
    // The generators also yield moves that leave the mover's king attacked, so legality is settled
    // after the make. Such moves are unmade and compared too, but not followed deeper.
    if (!KingInCheck(walk, side)) {
      legal.push_back(*m);
      if (depth > 1) CheckedWalk(walk, ply + 1, depth - 1, side ^ 1);
    }
    RetractMove(*m, walk, ply, side);
    ASSERT_TRUE(testsupport::SamePosition(before, walk->position)) << "after unmaking " << std::hex << *m;
  }
  if (KingInCheck(walk, side)) {
    Move evasions[256];
    Move* eend = GenerateEvasionMoves(walk, ply, side, evasions);
    std::vector<Move> ev(evasions, eend), lg = legal;
    std::sort(ev.begin(), ev.end());
    std::sort(lg.begin(), lg.end());
    // Every legal reply is generated; the only extras allowed are en-passant captures that expose the
    // king through the removed pawn's square.
    for (Move m : lg) ASSERT_TRUE(std::binary_search(ev.begin(), ev.end(), m)) << "missing evasion " << std::hex << m;
    for (Move m : ev) {
      if (!std::binary_search(lg.begin(), lg.end(), m)) {
        // An en-passant capture shows as a pawn taking a pawn on an empty square; the board is
        // already back to its state before the move.
        ASSERT_TRUE(Piece(m) == PAWN && Captured(m) == PAWN && walk->position.board[To(m)] == 0)
            << "illegal evasion " << std::hex << m;
      }
    }
    ASSERT_EQ(std::adjacent_find(ev.begin(), ev.end()), ev.end()) << "duplicate evasion";
  }
}

}  // namespace

// At depth 1 the start position has 16 pawn moves and 4 knight moves, 20 in all; each has 20
// replies, which gives 400 at depth 2.
TEST(Perft, CountsMatchPublishedFigures) {
  const PerftCase cases[] = {
      {kStart, 1, 20},          {kStart, 2, 400},         {kStart, 3, 8902},       {kStart, 4, 197281},
      {kStart, 5, 4865609},     {kKiwipete, 1, 48},       {kKiwipete, 2, 2039},    {kKiwipete, 3, 97862},
      {kKiwipete, 4, 4085603},  {kRookEnding, 5, 674624}, {kRookEnding, 6, 11030083},
      {kPromotions, 4, 422333}, {kDiscovered, 4, 2103487},
      {"R5k1/5ppp/8/8/8/8/8/4K3 b - -", 1, 0},  // checkmated: nothing to count
  };
  for (const PerftCase& c : cases) EXPECT_EQ(Perft(c.fen, c.depth), c.leaves) << c.fen << " depth " << c.depth;
}

TEST(Perft, CheckedWalkKeepsEveryDerivedField) {
  const char* fens[] = {kStart, kKiwipete, kRookEnding, kPromotions, kDiscovered,
                        "8/8/8/2k5/3Pp3/8/8/4K3 b - d3", "4k3/8/8/K2pP2r/8/8/8/8 w - d6",
                        "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq -"};
  for (const char* fen : fens) {
    search::SearchBlock* game = testsupport::SetFen(fen);
    static search::SearchBlock walk;
    walk = *game;
    // Set after the copy, so that the list end points into walk's own buffer.
    walk.move_list_end[1] = walk.move_buffer;
    walk.ply_state[1] = walk.ply_state[0];
    // Comparing pointers is enough, since fens holds the very same ones.
    CheckedWalk(&walk, 1, fen == kStart || fen == kKiwipete ? 3 : 4, wtm);
    // A failed ASSERT leaves only the function it stands in, so the test has to ask before going
    // on.
    if (HasFatalFailure()) return;
  }
}

// Deep counts take many seconds; they run with `make test-slow`.
TEST(SlowPerft, DeepCounts) {
  if (!std::getenv("TALVEK_SLOW_TESTS")) GTEST_SKIP() << "set TALVEK_SLOW_TESTS=1 to run";
  const PerftCase cases[] = {
      {kStart, 6, 119060324}, {kKiwipete, 5, 193690690}, {kRookEnding, 6, 11030083},
      {kPromotions, 5, 15833292}, {kDiscovered, 5, 89941194},
  };
  for (const PerftCase& c : cases) EXPECT_EQ(Perft(c.fen, c.depth), c.leaves) << c.fen << " depth " << c.depth;
}
